#pragma once

#include "ui/matrixanimation.h"
#include "ui/windowdrag.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QImage;
class QFrame;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QTimer;
class QUrl;

namespace peelmark {

class MatrixSurface;

// What the about box reaches outside the process, replaceable in tests. An
// empty member means the real thing.
struct AboutBoxSeams {
    // Opens a web page in the user's browser.
    std::function<void(const QUrl &)> openUrl;
    // Opens a text file in the user's text viewer; throws when nothing can
    // open it (the real one: no viewer could be started).
    std::function<void(const QString &path)> openTextFile;
    // Shows a message box modally.
    std::function<void(QMessageBox &box)> runMessageBox;
    // Folder of license.txt; empty: the executable's folder.
    QString applicationFolder;
    // Seed of the falling characters; unset: a random one.
    std::optional<quint32> seed;
};

// The about window: product, version and the maker's logo on a black panel,
// OK and an Info menu, and falling characters in the black margin. A
// double-click on the icon slides the panel away and uncovers a hidden
// picture; a double-click on the picture brings the panel back. The window
// frees itself when closed.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(AboutBoxSeams seams = {}, QWidget *parent = nullptr);
    ~TAboutBox() override;

    QWidget *Panel1 = nullptr;
    QLabel *Image2 = nullptr;   // the maker's logo
    QFrame *Bevel1 = nullptr;
    QLabel *Image1 = nullptr;   // the application's icon
    QLabel *Label2 = nullptr;   // product and version
    QPushButton *BitBtn1 = nullptr;  // OK
    QPushButton *BitBtn2 = nullptr;  // Info
    QLabel *Label5 = nullptr;   // the maker's web address
    QWidget *PanelEgg = nullptr;
    QLabel *ImageEgg = nullptr; // the hidden picture
    QMenu *PopupMenu1 = nullptr;
    QAction *Credits1 = nullptr;
    QAction *Howtouninstall1 = nullptr;
    QAction *LicensePrivacyPolicy1 = nullptr;
    QTimer *tmTimer = nullptr;   // animation step
    QTimer *TimerEgg = nullptr;  // slide step

    const MatrixAnimation &matrix() const { return m_matrix; }
    // The surface the falling characters are drawn on, the client area's size.
    const QImage &matrixImage() const;

    // Renders the icon, the logo and the hidden picture at the current scale.
    void HighDPIImageYukle();

    // The maker's home page and the address of one of its pages.
    static QUrl MakerPage(const QString &path = QString());

public Q_SLOTS:
    void Image1DblClick();
    void ImageEggDblClick();
    void TimerEggTimer();
    void tmTimerTimer();
    void BitBtn2Click();
    void Label5Click();
    void Credits1Click();
    void Howtouninstall1Click();
    void LicensePrivacyPolicy1Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void createWidgets();
    void StartMatrix();
    void ResetMatrix();
    void FormAfterMonitorDpiChanged();
    void openPage(const QUrl &url);
    // Shows an error box captioned `caption` through runMessageBox.
    void showError(const QString &caption, const QString &text);

    AboutBoxSeams m_seams;
    MatrixAnimation m_matrix;
    std::unique_ptr<MatrixSurface> m_surface;
    qreal m_imagesScale = 0;
    bool m_screenWatched = false;
    WindowDrag m_drag{this};
};

} // namespace peelmark
