#pragma once

#include <QString>

#include <functional>

namespace peelmark {

class Document;
class TFormBatch;

// How a Strip command ended, told to the caller that started it; `error` is
// the failure's message.
enum class StripEnd { Finished, Failed, Stopped };
using StripDone = std::function<void(StripEnd end, const QString &error)>;

// What a batch run asks of the main window: its own commands for one file
// (load, strip, the result they leave), whether another run goes on, and a
// line in its status bar.
class BatchTarget
{
public:
    // Loads a regular file as the window's Load does; throws on failure.
    virtual void loadBatchFile(const QString &fileName) = 0;
    // Starts the Strip command with the window's method and options; `done`
    // hears how it ended, from the event loop.
    virtual void startBatchStrip(StripDone done) = 0;
    // Whether a Strip command runs, and ends it (its `done` hears Stopped).
    virtual bool isConverting() const = 0;
    virtual void stopConversion() = 0;
    // What the last Strip command left.
    virtual const Document &batchResult() const = 0;
    // The batch window whose run goes on, if any.
    virtual TFormBatch *runningBatch() const = 0;
    virtual void showBatchStatus(const QString &text) = 0;

protected:
    ~BatchTarget() = default;
};

} // namespace peelmark
