/*
 * Builds the main window and turns clicks, keys and close requests into actions on the run. The
 * constructor creates the controls and wires the images' clicks, and an application-wide event
 * filter brings Ctrl+P and Escape to the same handlers. AllDisable and AllEnable switch the window
 * between its busy and idle looks and both reset the stop flags in the shared state. While a run
 * is busy, pending events are processed from inside those calls, so handlers here can be entered
 * before they return.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QScreen>

#include "app/desktop_shell.h"

#ifndef ISP_TOOL_VERSION
#define ISP_TOOL_VERSION "1.0"
#endif

namespace isp {

namespace {

// Qt silently substitutes a font when the family is not installed. QFontInfo tells which family
// was really resolved, and if it is another one the system font of the wanted sort is used at the
// same pixel size.
QFont Pick(const char* family, QFontDatabase::SystemFont fallback, QFont::StyleHint hint,
           int pixels) {
    QFont font(QString::fromLatin1(family));
    font.setStyleHint(hint);
    font.setPixelSize(pixels);
    if (QFontInfo(font).family().compare(QString::fromLatin1(family), Qt::CaseInsensitive) != 0) {
        QFont nearest = QFontDatabase::systemFont(fallback);
        nearest.setPixelSize(pixels);
        return nearest;
    }
    return font;
}

// Gives the control code of a key press: Escape is 27, and Ctrl with a letter counts from A = 1,
// so Ctrl+P is 16. Other keys give the first character of their text, or 0 when they have none, as
// with a lone Shift.
int KeyCharacter(const QKeyEvent* key) {
    if (key->key() == Qt::Key_Escape) return 27;
    if (key->modifiers() & Qt::ControlModifier) {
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

}  // namespace

QFont WindowFont(int pixels) {
    return Pick("MS Sans Serif", QFontDatabase::GeneralFont, QFont::SansSerif, pixels);
}

QFont LabelFont(int pixels) {
    return Pick("Courier New", QFontDatabase::FixedFont, QFont::TypeWriter, pixels);
}

TispFORM::TispFORM(ShellState& state, PackageState& package, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      state_(state),
      package_(package) {
    setFixedSize(656, 292);
    setFont(WindowFont(11));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    Lver = new QLabel(this);
    Lver->setGeometry(128, 7, 520, 33);
    Lver->setAlignment(Qt::AlignCenter);
    Lver->setAutoFillBackground(true);  // not transparent
    Lver->setFont(LabelFont(15));
    KeepColoursWhenDisabled(Lver);

    Iopen = new TKwImage(this);
    Iopen->move(8, 8);
    Iprogram = new TKwImage(this);
    Iprogram->move(48, 8);
    Istop = new TKwImage(this);
    Istop->move(88, 8);
    Iprogram->onClick = [this] { IprogramClick(); };
    Istop->onClick = [this] { IstopClick(); };

    Info1 = new TKwStatus(this);
    Info1->setGeometry(8, 52, 640, 208);
    Info1->onTitle = [this](bool captionOnly, const std::string& tail) {
        SetTitle(captionOnly, tail);
    };

    // The check boxes lie over the log's last lines; they show only while idle.
    CBman = new QCheckBox(this);
    // Info1 reaches down to y = 260 (52 + 208), so the boxes overlap it. Qt stacks later siblings
    // on top, which is why they must be created after it.
    CBman->setGeometry(8, 231, 233, 17);
    CBdonotscan = new QCheckBox(this);
    CBdonotscan->setGeometry(8, 248, 233, 17);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    Panel0 = new QLabel(StatusBar1);
    Panel1 = new QLabel(StatusBar1);
    StatusBar1->addWidget(Panel0, 1);
    StatusBar1->addWidget(Panel1, 1);
    KeepColoursWhenDisabled(StatusBar1);
    // The height is asked for only after both labels have been added, because the size hint
    // depends on what the bar contains.
    const int barHeight = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - barHeight, width(), barHeight);

    // Keyboard preview: the window sees key presses before its controls.
    qApp->installEventFilter(this);
    // Comes last because it sets texts and tool tips on the controls created above, and centres
    // the window by the size fixed at the start.
    FormCreate();
}

TispFORM::~TispFORM() {
    qApp->removeEventFilter(this);
}

void TispFORM::FormCreate() {
    caption_ = "ISP";
    setWindowTitle(QString::fromStdString(caption_));
    QApplication::setApplicationName(QStringLiteral("isp"));

    CBman->setText(QStringLiteral("&Manual program select"));
    CBdonotscan->setText(QStringLiteral("Do &not scan COM ports"));
    Iopen->setToolTip(QStringLiteral("Open file (Ctrl+O)"));
    Iprogram->setToolTip(QStringLiteral("Program (Ctrl+P)"));
    Istop->setToolTip(QStringLiteral("Stop (ESC)"));
    Panel0->setText(QStringLiteral(" ISP version " ISP_TOOL_VERSION));
    Panel1->setText(QStringLiteral(" "));

    // 120 pixels above the screen's centre, never off its top or left edge.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a screen 1080 pixels high the window of 292 gets (1080 - 292) / 2 = 394, less 120 =
        // 274. On one 500 high the centred top is 104, below 120, so it becomes 0.
        int top = (area.height() - height()) / 2;
        top = top < 120 ? 0 : top - 120;
        int left = (area.width() - width()) / 2;
        if (left < 0) left = 0;
        // The screen's own origin is added because a primary screen need not start at 0, 0 on a
        // desktop of several screens.
        move(area.x() + left, area.y() + top);
    }
}

// The tail is ignored when only the caption is wanted; otherwise the title reads "ISP - " and the
// tail, with each byte taken as one Latin-1 character.
void TispFORM::SetTitle(bool captionOnly, const std::string& tail) {
    std::string title = captionOnly ? caption_ : caption_ + " - " + tail;
    setWindowTitle(QString::fromLatin1(title.data(), static_cast<int>(title.size())));
}

void TispFORM::SetPortPanel(const std::string& text) {
    Panel1->setText(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
}

void TispFORM::ShowProgramInfo() {
    QString text =
        QString::fromLatin1(package_.Lver.data(), static_cast<int>(package_.Lver.size()));
    Lver->setText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Runs whatever events are waiting, including clicks and keys, so callers must expect the state to
// have changed when it returns.
void TispFORM::ProcessPendingMessages() {
    QCoreApplication::processEvents();
}

void TispFORM::AllDisable(bool stopToo) {
    Iprogram->KwDisable("II_prog");
    Iopen->KwDisable("II_open");
    if (stopToo) {
        Istop->KwDisable("II_stop");
    } else {
        Istop->KwEnable("IA_stop");
    }
    CBman->setVisible(false);
    CBdonotscan->setVisible(false);
    ProcessPendingMessages();
    // Cleared after the messages are processed, so a stop requested during that processing is
    // dropped too and the run starts with both flags down.
    state_.link.AbortFlag = false;
    state_.link.StopRequest = false;
}

void TispFORM::AllEnable() {
    Iprogram->KwEnable("IA_prog");
    Istop->KwDisable("II_stop");
    CBman->setVisible(package_.MultiProgram);
    CBdonotscan->setVisible(true);
    ProcessPendingMessages();
    // Read after the messages are processed and before the flags are cleared below, since the
    // decision about the port needs StopRequest as the run left it. With result 4 the port is
    // kept, but with result 4 and a stop request it is forgotten.
    const int32_t result = state_.session.SessionResult;
    // Only a run that reached ISP mode and was not stopped keeps its port.
    if ((result != 4 && result != 5 && result != 6) || state_.link.StopRequest) {
        if (port_) port_->ForgetPort();
        SetPortPanel(" ");
    }
    state_.link.AbortFlag = false;
    state_.link.StopRequest = false;
}

void TispFORM::IprogramClick() {
    ProgramLoopState loop{state_.session,      package_.ProgramIndex,   state_.run.ChosenProgram,
                          package_.DeviceCode, state_.link.StopRequest, state_.link.WaitBudget};
    // Each pass loads its program afresh; the label shows the one it loaded.
    RunProgramCommand(loop, *this, [this] {
        // Without a run callback the pass only refreshes the label.
        if (run_) run_();
        ShowProgramInfo();
    });
}

void TispFORM::IstopClick() {
    state_.link.RequestStop();
}

// Takes the codes made by KeyCharacter: 16 starts a run and 27 stops it, each only while its image
// is enabled, so the keys can do no more than the mouse.
void TispFORM::FormKeyPress(int key) {
    if (key == 16 && Iprogram->isEnabled()) {
        IprogramClick();
    } else if (key == 27 && Istop->isEnabled()) {
        IstopClick();
    }
}

void TispFORM::QuitApplication() {
    // Set before the loop is told to end, because exit takes effect only once control is back in
    // the event loop and code still running until then can check the flag.
    state_.QuitRequested = true;
    QCoreApplication::exit(0);
}

void TispFORM::closeEvent(QCloseEvent* event) {
    // A run that can still be stopped must be stopped before the window closes.
    // A disabled window (an unattended run, programming) takes no input at
    // all, so the window manager's close request is refused as well.
    if (!isEnabled() || Istop->isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool TispFORM::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the events of every object in the application. The type check has to precede
    // the cast, and comparing window() with this leaves out dialogs, which are windows of their
    // own and keep their Escape key.
    if (event->type() == QEvent::KeyPress && isEnabled() && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        int key = KeyCharacter(static_cast<QKeyEvent*>(event));
        if (key == 16 || key == 27) {
            FormKeyPress(key);
            // The key is swallowed even when its image is disabled and nothing was done, so the
            // focused control never receives it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TispFORM::HideTaskbarEntry() {
    // The isp:: prefix is needed because the member of the same name hides the free function
    // inside the class.
    isp::HideTaskbarEntry(this);
}

void TispFORM::ClosePort() {
    if (port_) port_->ClosePort();
}

void TispFORM::KwStatus(const std::string& text, int width) {
    Info1->KwStatus(text, width);
}

void TispFORM::EnableWindow() {
    setEnabled(true);
}

void TispFORM::ShowTaskbarEntryAndRaise() {
    isp::ShowTaskbarEntryAndRaise(this);
}

}  // namespace isp
