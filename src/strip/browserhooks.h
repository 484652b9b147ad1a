#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QWebEnginePage;
class QWebEngineProfile;

// Seams of the browser-rendering method, for tests and benchmarks. The program
// itself never calls these; the defaults are what it runs with.
namespace peelmark::browser {

// Makes the page that renders one document. The method takes ownership of the
// page it gets and deletes it on every path. Returning nullptr or throwing
// counts as an engine that cannot be created.
using PageFactory = std::function<QWebEnginePage *(QWebEngineProfile *)>;

// Replaces the page factory; an empty function restores the default page,
// which accepts no navigation besides the document itself.
void setPageFactory(PageFactory factory);

// How long one call waits for the engine before it gives up with an error,
// before the allowance for the document's size (15 seconds per megabyte) is
// added. The default is 60 seconds; a value of zero or less restores it.
void setResponseTimeout(std::chrono::milliseconds timeout);

// Prepares the text the way the method hands it to the engine: cut after the
// first "</html>" and without the compatibility meta tag (both matched without
// regard to the case of ASCII letters).
QString prepareDocument(const QString &text);

} // namespace peelmark::browser
