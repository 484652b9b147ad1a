#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace peelmark::render {

// Duties that must run before the application object exists: the document's
// URL scheme, shared OpenGL contexts and the engine's command-line flags.
void prepareEngine();

// Thrown when the engine refuses a document; the message says why.
class RefusedDocument : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Renders documents with Qt WebEngine. One off-the-record profile (nothing is
// stored on disk, no scripts, no images, no plugins, nothing loaded but the
// document) lives as long as the renderer; every document gets a page of its
// own that accepts a single navigation, so nothing of one document reaches
// the next.
class Renderer
{
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    // The body text of the UTF-8 document as the engine lays it out (empty
    // when the page has no body). Throws RefusedDocument.
    QString bodyText(const QByteArray &utf8);

private:
    struct Engine;
    Engine *m_engine;
};

} // namespace peelmark::render
