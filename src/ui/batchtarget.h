#pragma once

#include <QString>

namespace peelmark {

class Document;
class TFormBatch;

// What a batch run asks of the main window: its own commands for one file
// (load, strip, the result they leave), whether another run goes on, and a
// line in its status bar.
class BatchTarget
{
public:
    // Loads a regular file as the window's Load does; throws on failure.
    virtual void loadBatchFile(const QString &fileName) = 0;
    // Runs the Strip command with the window's method and options; throws
    // on failure (ConversionStopped when the user stopped it).
    virtual void stripBatchFile() = 0;
    // What the last Strip command left.
    virtual const Document &batchResult() const = 0;
    // The batch window whose run goes on, if any.
    virtual TFormBatch *runningBatch() const = 0;
    virtual void showBatchStatus(const QString &text) = 0;

protected:
    ~BatchTarget() = default;
};

} // namespace peelmark
