/*
 * Draws the main window and links it both ways with MainWindowRules. Clicks, keys, close requests
 * and log titles go into rules_, which answers through the WindowView methods that change the
 * widgets. An application-wide event filter sees keys before the controls do and stores those
 * typed during a Program command in typedAhead_. HoldSleep and HoldShutdown share the state of one
 * command, so HoldSleep(true) has to come before HoldShutdown(true).
 */
#include "qt_app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>

#include "qt_app/desktop_shell.h"
#include "window/window_layout.h"

namespace isp {

namespace {

QFont Pick(const char* family, QFontDatabase::SystemFont fallback, QFont::StyleHint hint,
           int pixels) {
    QFont font(QString::fromLatin1(family));
    font.setStyleHint(hint);
    font.setPixelSize(pixels);
    // Qt quietly substitutes another font for a missing family, and QFontInfo tells which one is
    // really used. A different name leads to the system font of the wanted kind, at the same pixel
    // size.
    if (QFontInfo(font).family().compare(QString::fromLatin1(family), Qt::CaseInsensitive) != 0) {
        QFont nearest = QFontDatabase::systemFont(fallback);
        nearest.setPixelSize(pixels);
        return nearest;
    }
    return font;
}

int KeyCharacter(const QKeyEvent* key) {
    if (key->key() == Qt::Key_Escape) return 27;
    if (key->modifiers() & Qt::ControlModifier) {
        // Ctrl with a letter gives its control code, A being 1: Ctrl+P is 'P' - 'A' + 1 = 16.
        // Computing it from the key avoids relying on the event's text.
        if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) return key->key() - Qt::Key_A + 1;
    }
    QString text = key->text();
    return text.isEmpty() ? 0 : text.at(0).unicode();
}

// The window is disabled while erasing, programming and verifying only to take
// no input; what it shows keeps its colours (the disabled group is made the
// same as the active one).
void KeepColoursWhenDisabled(QWidget* widget) {
    QPalette palette = widget->palette();
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
        const auto role = static_cast<QPalette::ColorRole>(r);
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    }
    widget->setPalette(palette);
}

QRect Rect(const PixelRect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

}  // namespace

QFont WindowFont(int pixels) {
    return Pick("MS Sans Serif", QFontDatabase::GeneralFont, QFont::SansSerif, pixels);
}

QFont LabelFont(int pixels) {
    return Pick("Courier New", QFontDatabase::FixedFont, QFont::TypeWriter, pixels);
}

// rules_ receives this object as its view while no widget exists yet, so the rules must not call
// back until FormCreate at the end of the constructor, when every widget pointer is set.
MainWindow::MainWindow(ShellState& state, PackageState& package, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      rules_(state, package, *this) {
    setFixedSize(layout::kClientWidth, layout::kClientHeight);
    setFont(WindowFont(layout::kWindowFontPixels));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // The Program picture, as the title bar and task bars show the program.
    setWindowIcon(QIcon(QPixmap::fromImage(EmbeddedPicture("IA_prog"))));

    programLabel = new QLabel(this);
    programLabel->setGeometry(Rect(layout::kLabel));
    programLabel->setAlignment(Qt::AlignCenter);
    programLabel->setAutoFillBackground(true);  // not transparent
    programLabel->setFont(LabelFont(layout::kLabelFontPixels));
    KeepColoursWhenDisabled(programLabel);

    Iopen = new ImageButton(this);
    Iopen->move(layout::kOpenButton.left, layout::kOpenButton.top);
    Iprogram = new ImageButton(this);
    Iprogram->move(layout::kProgramButton.left, layout::kProgramButton.top);
    Istop = new ImageButton(this);
    Istop->move(layout::kStopButton.left, layout::kStopButton.top);
    Iprogram->onClick = [this] { rules_.ProgramClicked(); };
    Istop->onClick = [this] { rules_.IstopClick(); };

    statusLog = new StatusLog(this);
    statusLog->setGeometry(Rect(layout::kStatusLog));
    statusLog->onTitle = [this](bool captionOnly, const std::string& tail) {
        rules_.SetTitle(captionOnly, tail);
    };

    CBman = new QCheckBox(this);
    CBman->setGeometry(Rect(layout::kManualBox));
    CBdonotscan = new QCheckBox(this);
    CBdonotscan->setGeometry(Rect(layout::kDoNotScanBox));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    Panel0 = new QLabel(StatusBar1);
    Panel1 = new QLabel(StatusBar1);
    StatusBar1->addWidget(Panel0, 1);
    StatusBar1->addWidget(Panel1, 1);
    KeepColoursWhenDisabled(StatusBar1);
    // No layout manages the bar, so its height is asked for after the panels are added and it is
    // placed by hand along the bottom: a window height of 300 and a bar of 20 give top 280.
    const int barHeight = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - barHeight, width(), barHeight);

    // Keyboard preview: the window sees key presses before its controls.
    qApp->installEventFilter(this);
    QApplication::setApplicationName(QStringLiteral("isp"));
    rules_.FormCreate();
}

MainWindow::~MainWindow() {
    // eventFilter uses rules_ and typedAhead_, so the filter goes before the members do; QObject
    // would drop it by itself only at the end of destruction.
    qApp->removeEventFilter(this);
}

ImageButton* MainWindow::Button(WindowButton button) const {
    switch (button) {
        case WindowButton::Open:
            return Iopen;
        case WindowButton::Program:
            return Iprogram;
        // Stop leaves the switch so that the function ends in a return on every path.
        case WindowButton::Stop:
            break;
    }
    return Istop;
}

QCheckBox* MainWindow::CheckBox(WindowCheckBox box) const {
    return box == WindowCheckBox::ManualProgramSelect ? CBman : CBdonotscan;
}

void MainWindow::ShowButton(WindowButton button, bool enabled, const std::string& iconName) {
    if (enabled) {
        // The result is ignored: if the picture cannot be loaded, the button still changes state
        // and keeps its old picture.
        Button(button)->ShowEnabled(iconName);
    } else {
        Button(button)->ShowDisabled(iconName);
    }
}

void MainWindow::SetButtonVisible(WindowButton button, bool visible) {
    Button(button)->setVisible(visible);
}

void MainWindow::SetButtonHint(WindowButton button, const std::string& hint) {
    Button(button)->setToolTip(Latin1(hint));
}

void MainWindow::SetCheckBoxText(WindowCheckBox box, const std::string& text) {
    CheckBox(box)->setText(Latin1(text));
}

void MainWindow::SetCheckBoxVisible(WindowCheckBox box, bool visible) {
    CheckBox(box)->setVisible(visible);
}

bool MainWindow::CheckBoxChecked(WindowCheckBox box) const {
    return CheckBox(box)->isChecked();
}

void MainWindow::SetCheckBoxChecked(WindowCheckBox box, bool checked) {
    CheckBox(box)->setChecked(checked);
}

void MainWindow::SetTitle(const std::string& title) {
    setWindowTitle(Latin1(title));
}

void MainWindow::SetLabel(const std::string& text) {
    programLabel->setText(Latin1(text));
}

void MainWindow::SetPanel(int panel, const std::string& text) {
    (panel == 0 ? Panel0 : Panel1)->setText(Latin1(text));
}

PixelRect MainWindow::ScreenArea() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return PixelRect{0, 0, width(), height()};
    const QRect area = screen->geometry();
    return PixelRect{area.x(), area.y(), area.width(), area.height()};
}

PixelRect MainWindow::WindowFrame() const {
    return PixelRect{x(), y(), width(), height()};
}

void MainWindow::ProcessPendingMessages() {
    // Handlers run inside this call, so keys, clicks or a close request can re-enter rules_ before
    // it returns.
    QCoreApplication::processEvents();
}

void MainWindow::QuitMessageLoop() {
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!rules_.MayClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The filter is installed on the application and so sees events of other objects too. Keys
    // also pass through window objects that are not widgets, and a dialog is its own window(), so
    // these tests pick out the keys of this window's controls and let the port dialog get its own.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != this)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (rules_.PreviewKey(KeyCharacter(key))) return true;
    // During a Program command nothing here takes other keys: keep them for
    // the port dialog (a few; a held key must not pile up).
    constexpr std::size_t kMostTypedAhead = 16;
    if (!rules_.ButtonEnabled(WindowButton::Program) && rules_.CommandRunning()) {
        // Keys are stored as copies because Qt owns the event and it ends with this delivery. From
        // the 17th on they are dropped, but still kept from the controls.
        if (typedAhead_.size() < kMostTypedAhead)
            typedAhead_.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, key->key(),
                                                              key->modifiers(), key->text()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::HideTaskbarEntry() {
    isp::HideTaskbarEntry(this);
}

void MainWindow::ShowTaskbarEntryAndRaise() {
    typedAhead_.clear();  // the command is over
    isp::ShowTaskbarEntryAndRaise(this);
}

void MainWindow::HoldSleep(bool held) {
    if (!held) {
        inhibitor_.Release(QStringLiteral("sleep"));
        return;
    }
    // Each command starts without an old reason or notice. A refusal is just remembered here;
    // HoldShutdown reports it.
    sleepNotHeld_.clear();
    lockNoticeGiven_ = false;
    sleepHeld_ = inhibitor_.Take(QStringLiteral("sleep"), QStringLiteral("Programming a device"),
                                 sleepNotHeld_);
}

void MainWindow::HoldShutdown(bool held) {
    if (!held) {
        inhibitor_.Release(QStringLiteral("shutdown"));
        return;
    }
    QString reason;
    const bool shutdownHeld = inhibitor_.Take(
        QStringLiteral("shutdown"),
        QStringLiteral("Programming a device: switching off now leaves it without firmware"),
        reason);
    // Nothing to say when both locks are held, and at most one notice follows each
    // HoldSleep(true).
    if ((shutdownHeld && sleepHeld_) || lockNoticeGiven_) return;
    // One line, and the run goes on.
    const char* what = !sleepHeld_ && !shutdownHeld ? "sleep and shut-down"
                       : sleepHeld_                 ? "shut-down"
                                                    : "sleep";
    // With sleep refused and shutdown granted, the line reads "Cannot hold off sleep: " and the
    // reason kept by HoldSleep. When both are refused, the text names both but gives the shutdown
    // reason alone.
    const QString why = shutdownHeld ? sleepNotHeld_ : reason;
    statusLog->AddLine(std::string("Cannot hold off ") + what + ": " +
                       why.toLatin1().toStdString());
    lockNoticeGiven_ = true;
}

}  // namespace isp
