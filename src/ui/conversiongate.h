#pragma once

#include "strip/browsermethod.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QEvent;
class QWidget;

namespace peelmark {

// Holds the user's input back while a conversion runs, as the program always
// did, but lets the user end a browser conversion that takes long: Escape,
// closing a window, or a button marked with MarkAsStopButton ends it. Keys
// and clicks given meanwhile are delivered, in their order, once the gate
// goes. Lives on the application's thread, for the length of one conversion.
class ConversionGate final : public QObject
{
public:
    ConversionGate();
    ~ConversionGate() override;

    // Lets clicks on `button` through while a conversion runs (or no longer).
    static void MarkAsStopButton(QWidget *button, bool marked);

    // Ends the conversion that runs, or the next one as soon as it reaches
    // the browser engine when none runs yet (a stop pressed while a batch
    // loads its file). Kept until a gate goes or ClearStopRequest.
    static void RequestStop();
    static bool StopRequested();
    static void ClearStopRequest();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    BrowserWaitTakesInput m_takeInput;
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    std::vector<Held> m_held;
};

} // namespace peelmark
