#include "settings/helppages.h"

#include "base/texttable.h"
#include "ui/skin.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <vector>

namespace {

// One control of a page: its caption (text entry) and what it does and when
// to use it, in Chinese and in English.
struct Control {
    int caption;
    const char* zh;
    const char* en;
};

struct Page {
    int title; // text entry of the screen or action shown
    std::vector<Control> controls;
};

const char kSourceKey[] = "Source";
const char kSourceValue[] = "mouldmon help";

// Which screen each page shows; page 6 is the alarm handling.
const std::vector<Page>& pages()
{
    static const std::vector<Page> p = {
        {111,
         {{339, "显示上一页；在第一页时转到最后一页。",
           "Shows the previous page; on the first page it goes to the last one."},
          {340, "显示下一页；最后一页之后回到第一页。",
           "Shows the next page; after the last page it starts again at the first."},
          {146, "直接转到报警处理页：机器因不良停下时看这一页。",
           "Goes straight to the alarm handling page: read it when a bad part has stopped the machine."},
          {58, "关闭帮助，回到原来的画面。", "Closes the help and goes back to the screen it was opened from."}}},
        {215,
         {{130, "打开区域设置：在相机画面上画定位、检测和屏蔽区域。换模或产品变了以后使用。",
           "Opens the set-up panel to draw the positioning, inspection and ignore regions on a camera picture. Use "
           "it after a mould or product change."},
          {129, "清除所有模板和屏蔽点，以后的周期重新采集模板。模具表面变了（清洗、换镶件）时使用；需要密码。",
           "Clears every template and ignore point; the next cycles take new templates. Use it when the mould surface "
           "changed (cleaning, a new insert); asks for the password."},
          {131, "不等机器信号，马上做一次产品检测。检查区域和参数时使用。",
           "Runs the product detection at once, without waiting for the machine. Use it to try regions and "
           "settings."},
          {132, "不等机器信号，马上做一次模具检测。检查区域和参数时使用。",
           "Runs the mould detection at once, without waiting for the machine. Use it to try regions and settings."},
          {111, "打开这本帮助。", "Opens this help."},
          {210, "退出监视程序（在系统参数里，需要确认）。只在维护时使用：退出后模具不受保护。",
           "Ends the monitor (on the settings screen, after a question). Only for maintenance: the mould is not "
           "watched once it has ended."}}},
        {223,
         {{223, "显示所存的模板图片：每个检测与这些正常图片比较。",
           "Shows the stored templates: every inspection "
           "is compared with these good pictures."},
          {516, "用当前相机画面拍一张照片，作为模板或画区域的底图。",
           "Takes a picture from the camera now, as a template or "
           "as the picture to draw regions on."},
          {17, "画屏蔽区域：区域里的变化（如顶针、水口）不报警。只屏蔽不会卡模的部位。",
           "Draws an ignore area: changes inside it (ejector pins, runner) raise no alarm. Only ignore what cannot "
           "crush the mould."}}},
        {154,
         {{172, "把今天的计数（总数、不良数）清零。换班或换单时使用。",
           "Sets the day's counters (total, NG) back to zero. Use it at a shift or order change."},
          {171, "输入两次新密码后修改用户密码。", "Changes the user password after the new one was typed twice."},
          {326, "把记录和图片导出到插入的U盘。", "Copies the records and pictures to the USB stick plugged in."},
          {325, "从U盘安装新版本程序，然后重启。", "Installs a new program version from the USB stick, then restarts."},
          {458, "校准触摸屏：按提示依次点击十字。触摸位置不准时使用。",
           "Calibrates the touch screen: touch each cross as shown. Use it when touches land beside the buttons."},
          {182, "把当前参数存为参数组（在左边输入名字）。",
           "Saves the present settings as a parameter group (name it in "
           "the field on the left)."},
          {183, "载入所选的参数组。换回以前生产过的模具时使用。",
           "Loads the chosen parameter group. Use it when a mould "
           "made before comes back."},
          {184, "删除所选的参数组。", "Deletes the chosen parameter group."},
          {206, "查看操作记录：谁在什么时候改了什么，报警怎么处理的。",
           "Shows the operation record: who changed what and when, how each alarm was lifted."}}},
        {163,
         {{163, "切换到下一台相机，设置它的曝光和增益。", "Goes to the next camera to set its exposure and gain."},
          {526, "恢复这台相机打开设置时的数值。", "Gives this camera back the values it had when the screen opened."},
          {500, "相机自动调节曝光。光线变化大时使用；画面稳定后最好关掉。",
           "Lets the camera set its exposure itself. Use it where the light changes; switch it off once the picture "
           "is steady."},
          {396, "重新分配相机编号（哪台相机是1号、2号……）。更换或增加相机后使用。",
           "Gives the cameras their numbers again (which one is camera 1, 2, ...). Use it after a camera was "
           "replaced or added."}}},
        {411,
         {{411, "测试到数据系统服务器的连接，结果显示在下面。",
           "Tests the connection to the data system's server; the "
           "result shows below."},
          {424, "设置数据系统的服务器、产品和提醒。", "Sets the data system's servers, products and reminders."},
          {410, "用所选网卡连接数据系统。有几块网卡时选择。",
           "Connects to the data system through the chosen network card. Choose it when there are several."}}},
        {146,
         {{47, "这一模不检测这台相机（显示全部相机时为所有相机），机器继续。确认报警是误报时使用；需要时要输入密码。",
           "This cycle is not inspected on this camera (on all cameras when all are shown) and the machine goes on. "
           "Use it when the alarm is a false one; may ask for the password."},
          {48, "把这张报警图片加为模板，以后同样的画面不再报警，然后重新检测。产品正常但外观变了时使用。",
           "Adds the alarm picture as a template, so that the same picture is good from now on, and inspects "
           "again. Use it when the part is good but looks different."},
          {54, "把报警点加为屏蔽点，以后这些点不再报警。只用于不会卡模的小变化。",
           "Makes the alarm points ignore points: they raise no alarm again. Only for small changes that cannot "
           "crush the mould."},
          {61, "取出残留的产品后重新检测；结果正常则机器继续。最常用的处理方法。",
           "Inspects again after the leftover part was taken out; when the result is good the machine goes on. The "
           "usual way out of an alarm."},
          {45, "打开区域设置，修改这台相机的区域。区域画得不合适时使用。",
           "Opens the set-up panel to change this camera's regions. Use it when a region is drawn wrong."}}},
        {473,
         {{473, "打开自定义IO：为每个检测选择触发输入和输出。",
           "Opens the IO assignment: the trigger input and the "
           "outputs of each detection."},
          {498, "修改输入输出在屏幕底部显示的名称。",
           "Changes the names the inputs and outputs show at the bottom of "
           "the screen."},
          {497, "把IO分配恢复为机型的默认值。", "Puts the IO assignment back to the machine type's defaults."},
          {121, "保存IO分配。", "Keeps the IO assignment."}}},
    };
    return p;
}

QString text(int entry, int lan)
{
    if (entry < 0 || entry >= kTextCount)
        return {};
    return gaLanStr[entry][lan == 1 ? 1 : 0].simplified();
}

// Where the parts of a page go on a screen of `size`.
struct Geometry {
    double f;     // scale from the 1024 x 768 plan
    QRect title;  // the page's title, below the viewer's button bar
    int top;      // first control row
    int rowH;     // pitch of the control rows
    QSize button; // the button picture
    int textX;    // left edge of the description
    int textSize; // description font
};

Geometry geometryFor(const QSize& size, int controls)
{
    Geometry g;
    g.f = std::min(size.width() / 1024.0, size.height() / 768.0);
    const int bar = size.width() > 1024 ? 70 : 40;
    const int m = int(40 * g.f);
    g.title = QRect(m, bar + int(10 * g.f), size.width() - 2 * m, int(56 * g.f));
    g.top = g.title.bottom() + int(14 * g.f);
    g.rowH = std::min(int(80 * g.f), (size.height() - g.top - int(16 * g.f)) / std::max(1, controls));
    g.button = QSize(int(220 * g.f), std::min(int(50 * g.f), g.rowH - int(8 * g.f)));
    g.textX = m + g.button.width() + int(24 * g.f);
    g.textSize = std::max(12, int(17 * g.f));
    return g;
}

} // namespace

QString HelpPages::description(int page, int control, int lan)
{
    if (page < 0 || page >= kPageCount || control < 0 || control >= int(pages()[size_t(page)].controls.size()))
        return {};
    const Control& c = pages()[size_t(page)].controls[size_t(control)];
    return QString::fromUtf8(lan == 1 ? c.en : c.zh);
}

int HelpPages::controlCount(int page)
{
    return (page < 0 || page >= kPageCount) ? 0 : int(pages()[size_t(page)].controls.size());
}

QRect HelpPages::descriptionRect(int page, int control, const QSize& size)
{
    const Geometry g = geometryFor(size, controlCount(page));
    return QRect(g.textX, g.top + control * g.rowH, size.width() - int(40 * g.f) - g.textX, g.rowH);
}

QFont HelpPages::descriptionFont(const QSize& size)
{
    return Skin::uiFont(geometryFor(size, 1).textSize);
}

QImage HelpPages::draw(int page, int lan, const QSize& size)
{
    QImage img(size, QImage::Format_RGB32);
    img.setText(QLatin1String(kSourceKey), QLatin1String(kSourceValue));
    if (page < 0 || page >= kPageCount)
        return img;
    const Page& pg = pages()[size_t(page)];
    const Geometry g = geometryFor(size, int(pg.controls.size()));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.drawPixmap(img.rect(), Skin::loadPixmap(QStringLiteral("background.png")));
    p.setPen(QColor(0, 255, 255));
    p.setFont(Skin::uiFont(int(34 * g.f)));
    p.drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter, text(pg.title, lan));
    p.setFont(Skin::uiFont(int(18 * g.f)));
    p.drawText(g.title, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 / %2").arg(page + 1).arg(kPageCount));
    const QPixmap button = Skin::loadPixmap(QStringLiteral("buttonu.png"));
    const QFont captionFont = Skin::uiFont(int(20 * g.f));
    const QFont textFont = Skin::uiFont(g.textSize);
    for (int i = 0; i < int(pg.controls.size()); ++i) {
        const int y = g.top + i * g.rowH;
        const QRect b(int(40 * g.f), y + (g.rowH - g.button.height()) / 2, g.button.width(), g.button.height());
        p.drawPixmap(b, button);
        p.setPen(Qt::white);
        p.setFont(captionFont);
        const QString caption = text(pg.controls[size_t(i)].caption, lan);
        p.drawText(b, Qt::AlignCenter,
                   QFontMetrics(captionFont).elidedText(caption, Qt::ElideRight, b.width() - int(12 * g.f)));
        p.setPen(Qt::yellow);
        p.setFont(textFont);
        p.drawText(descriptionRect(page, i, size), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   description(page, i, lan));
    }
    return img;
}

bool HelpPages::isOwnPage(const QString& file)
{
    return QImageReader(file).text(QLatin1String(kSourceKey)) == QLatin1String(kSourceValue);
}

bool HelpPages::write(const QString& dir, const QSize& size)
{
    bool ok = true;
    for (int lan : {0, 1}) {
        const QDir d(QDir(dir).filePath(lan == 1 ? QStringLiteral("help-en") : QStringLiteral("help")));
        ok = QDir().mkpath(d.path()) && ok;
        for (int page = 0; page < kPageCount; ++page) {
            const QString file = d.filePath(QStringLiteral("%1.png").arg(page, 2, 10, QChar('0')));
            if (!QFileInfo::exists(file))
                ok = draw(page, lan, size).save(file) && ok;
        }
    }
    return ok;
}
