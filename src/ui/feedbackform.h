#pragma once

#include <QDialog>
#include <QFrame>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSvgRenderer;

namespace peelmark {

struct BusyCursor;
class ServiceRequest;

// What the feedback window reaches outside the process, replaceable in tests.
// An empty member means the real thing.
struct FeedbackFormSeams {
    // Shows a message box modally.
    std::function<void(QMessageBox &box)> runMessageBox;
    // Sounds the default system beep.
    std::function<void()> beep;
};

// One of the two choice panels: a caption centred on a bevelled panel with a
// picture at its left. Selected, it takes the highlight colour and a lowered
// bevel; the colour is the state, as nothing else records it.
class FeedbackPanel : public QFrame
{
    Q_OBJECT

public:
    FeedbackPanel(const QString &picture, QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    bool isSelected() const;
    void setSelected(bool selected);
    // The picture, drawn from SVG at whatever scale the screen has.
    QWidget *image() const { return m_image; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A mouse press on the panel or its picture.
    void mousePressed(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_caption;
    QWidget *m_image = nullptr;
};

// The feedback window: like or dislike, a message and an optional e-mail
// address, sent to the maker's web service. Modal; frees itself when closed.
// While the request waits, the window's controls are disabled and the busy
// pointer shows; the event loop runs on as ever. Closing the window (Escape
// too) abandons the request at once.
class TFeedbackForm : public QDialog
{
    Q_OBJECT

public:
    explicit TFeedbackForm(FeedbackFormSeams seams = {}, QWidget *parent = nullptr);
    ~TFeedbackForm() override;

    // Maximum lengths of the message (its lines joined with CR LF) and of the
    // e-mail address.
    static constexpr int MemoMaxLength = 10000;
    static constexpr int EmailMaxLength = 100;

    QWidget *Panel3 = nullptr;
    FeedbackPanel *Panel4 = nullptr;  // "I like it!"
    QWidget *Image1 = nullptr;
    FeedbackPanel *Panel5 = nullptr;  // "I dislike it!"
    QWidget *Image2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QWidget *Panel2 = nullptr;
    QPushButton *BitBtn1 = nullptr;  // "Send"

    // A request waits for its reply.
    bool isSending() const { return m_request != nullptr; }

public Q_SLOTS:
    void Image1MouseDown(Qt::MouseButton button);
    void Image2MouseDown(Qt::MouseButton button);
    void BitBtn1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void createWidgets();
    // Selects `panel` or, when it is selected, clears it; selecting one
    // panel clears the other.
    void togglePanel(FeedbackPanel *panel, FeedbackPanel *other);
    // Cuts what was just typed or pasted so that the memo stays within MemoMaxLength.
    void limitMemo(int position, int added);
    void showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text);
    // The waiting state: controls off and the busy pointer, or the window as
    // it was, the focus back where it stood.
    void setSending(bool sending);
    // Reports the reply (empty when both attempts failed).
    void requestEnded(const QString &reply);
    // Drops a waiting request without a word; the window is usable again.
    void abandonRequest();

    FeedbackFormSeams m_seams;
    bool m_limitingMemo = false;
    // The request that waits for its reply, if one does; a child of the window.
    ServiceRequest *m_request = nullptr;
    std::unique_ptr<BusyCursor> m_busy;
    QPointer<QWidget> m_focusBeforeSending;
};

} // namespace peelmark
