/*
 * Holds the help pages as one table of captions and bilingual explanations, and paints a page of
 * it as a picture in the panel's skin. A page number indexes the table; the look-ups for titles,
 * captions and descriptions read the same entries that the painter shows. One layout function
 * turns the screen size and the row count into positions, and the painter and the rectangle query
 * both use it, so they agree on where a description stands. The writer saves the pages of both
 * languages as numbered PNG files and leaves existing files alone. A text mark put into each
 * picture lets a generated page be told from another image later.
 */
#include "settings/helppages.h"

#include "base/texttable.h"
#include "ui/captionfit.h"
#include "ui/skin.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <vector>

namespace {

// A caption a row explains: a text entry (one whose text holds %1 stands for
// its numbered ones, 1 to 9), or a fixed text (the step buttons).
struct Cap {
    // Both constructors are implicit on purpose: the page table can then mix bare entry numbers
    // and quoted strings in one caption list.
    Cap(int e) : entry(e) {}
    Cap(const char* t) : literal(t) {}
    int entry = -1;
    // Tested before `entry`, which stays -1 for a fixed text. The pointer is kept, not the
    // characters, so it must point to storage that lasts as long as the table, as a string literal
    // does.
    const char* literal = nullptr;
};

// One row of a page: the captions of the controls it explains, and what
// they do and when to use them, in Chinese and in English.
struct Control {
    // Order matters: when the button is too narrow for all of them, the painter drops captions
    // from the middle and keeps the first ones and the last. A row needs at least one caption,
    // because the painter takes first() of the list.
    std::vector<Cap> captions;
    const char* zh;
    const char* en;
    // Changes the painted button only. captions() still returns the real captions of such a row.
    const char* shown = nullptr; // what the row's button shows, when not its captions
};

// A page's rows are painted from top to bottom in the order of `controls`, and a row's index in it
// is the `control` number that description() and descriptionRect() take.
struct Page {
    int title; // text entry of the screen's title
    std::vector<Control> controls;
};

// Key and value together form the mark that draw() stores and isOwnPage() compares. Changing
// either one makes pages saved earlier count as foreign pictures.
const char kSourceKey[] = "Source";
const char kSourceValue[] = "mouldmon help";

// The rows every page of the settings screen shares.
const Control kSettingsPages{{267, 128, 262, 266, 205},
                             "底部按钮换页：系统参数、相机参数、网络参数、输入输出、高级参数（后三页需要高级用户）。",
                             "The buttons along the bottom change the page: System, Camera, Network, Input output, "
                             "Advanced (the last three for the advanced user)."};
// Last row on the six settings pages. Entry 121 also has rows of its own on pages 10 and 11, with
// other words, because it keeps something else there.
const Control kSettingsConfirm{{121},
                               "保存并应用所有页的修改（先询问，再记录）；不按确认就离开，修改不生效。",
                               "Keeps and applies the changes of every page (after a question; they are recorded). "
                               "Leaving without Confirm keeps nothing."};
// The eight captions are fixed texts, the same in both languages, so they bypass the text table.
// Joined they would be long for one button, hence the short `shown` form. Used on pages 2, 3, 5
// and 7.
const Control kSteps{{"- 5", "- 1", "+ 1", "+ 5", "- 0.5", "- 0.1", "+ 0.1", "+ 0.5"},
                     "数值框旁的按钮把数值减少或增加所示的量（按住连续变化）；点数值本身用键盘输入。",
                     "Beside each number: take off or add the amount shown (hold to repeat); touch the number "
                     "to type it on the keypad.",
                     "± 1  ± 5  ± 0.1  ± 0.5"};

// Which screen each page explains (the order of the page numbers in
// helppages.h).
const std::vector<Page>& pages()
{
    // Built at the first call, when the shared rows above are copied in, so it must not be called
    // before those constants are constructed. A page's position is also its file name in write()
    // and its target in settingsPage(). Inserting a page in the middle shifts the later ones, and
    // PNG files already on the disk would then stand under the wrong number.
    static const std::vector<Page> p = {
        // 0: the help viewer
        {111,
         {{{339}, "显示上一页；在第一页时转到最后一页。",
           "Shows the previous page; on the first page it goes to the last one."},
          {{340}, "显示下一页；最后一页之后回到第一页。",
           "Shows the next page; after the last page it starts again at the first."},
          {{146}, "直接转到报警处理页：机器因不良停下时看这一页。",
           "Goes straight to the alarm handling page: read it when a bad part has stopped the machine."},
          {{58}, "关闭帮助，回到原来的画面。", "Closes the help and goes back to the screen it was opened from."}}},
        // 1: the side panel
        {600,
         {{{126}, "在一台相机和全部相机画面之间切换。", "Switches between one camera's view and all views."},
          {{127}, "停止或重新开始检测。停止时模具不受保护（可设置为停止时禁止合模）。",
           "Stops or starts the detection again. While stopped the mould is not watched (the IO page can "
           "withhold the clamp then)."},
          {{215, 541}, "系统参数：打开设置画面（需要密码）。统计：每天的生产和不良数。",
           "System Param opens the settings screen (asks for the password). statistics shows each day's "
           "parts and NG counts."},
          {{129}, "清除所有模板，以后的周期重新采集。模具表面变了（清洗、换镶件）时使用；需要密码。",
           "Clears every template; the next cycles take new ones. Use it when the mould surface changed "
           "(cleaning, a new insert); asks for the password."},
          {{130, 111}, "区域设置：画定位、检测和屏蔽区域（换模后）。帮助：打开这本帮助。",
           "Area Settings draws the positioning, inspection and ignore regions (after a mould change). Help "
           "opens this help."},
          {{131, 132, 516}, "不等机器信号马上检测一次（多次检测时选次数后按拍照）。只在高级参数里打开“显示手动拍照”时显示。",
           "Inspects at once without the machine (multi-detection: choose the detection, then Snapshot). Shown only "
           "when Display manual snapshot is on (Advanced page)."}}},
        // 2: settings, System Param
        {215,
         {{{161, 162, 508, 509, 485, 486, 487, 488, 489, 490}, "触发信号到拍照的延时（毫秒），让模具停稳后再拍。多次检测时每次一个。",
           "Time from the trigger to the picture (ms), so that the mould stands still. One per detection in "
           "multi-detection."},
          {{167, 511}, "模具检测不良时再检测的次数，减少误报。", "How many times a bad mould result is inspected again "
                                                                 "before the alarm, against false alarms."},
          {{22, 24}, "滤波尺寸越大，忽略越大的小斑点；报警面积：小于此面积的差异不报警。",
           "A larger filter size ignores larger specks; Area: differences smaller than this raise no alarm."},
          {{175, 510, 174}, "启用产品检测（顶针前检查产品）；半自动：每次检测后等待操作员。",
           "Enable detection prod checks the part before the ejector; Semiauto waits for the operator after each "
           "detection."},
          {{177, 176, 170}, "两参数相同：产品和模具用同一组参数；运动校正：补偿模具的小移动；启用密码：操作需要密码。",
           "Two same parameters: product and mould share their settings; Motion correcte follows small mould "
           "moves; Enable Password asks for it before changes."},
          {{228, 172, 317, 209}, "功能设置：计数清零（换班时）、English切换语言（重新启动）、关机。",
           "Function Settings: Reset Count (at a shift change), English switches the language (restarts), "
           "Shut Down ends the panel."},
          kSteps,
          kSettingsPages,
          kSettingsConfirm}},
        // 3: settings, Camera param
        {260,
         {{{164, 165, 241, 242, 364, 244}, "所选相机的曝光、增益、清晰度、对比度、伽马和速度；画面马上改变。",
           "Exposure, gain, clarity, contrast, gamma and speed of the camera shown; the picture follows at once."},
          {{163, 526, 500, 396}, "切换相机；还原打开时的数值；自动曝光；重新排序相机编号。",
           "Switch C goes to the next camera; Restore gives back its values; AutoExpos lets it set its exposure; "
           "reordering numbers the cameras again."},
          {{300, 388, 530, 531}, "简易显示只留相机参数；自动亮度调节；水平、垂直镜像画面。",
           "Simplely D keeps only the camera values; Automatic shading evens the light; mirror the picture "
           "horizontally or vertically."},
          {{337, 270, 271, 519}, "镜头优化、彩色相机、灰度通道、外部触发：按相机的种类设置，一般不改。",
           "Lens optimisation, colour camera, gray channel, external trigger: set for the camera kind; normally left "
           "alone."},
          {{200, 196, 197, 198, 199}, "显示全部参数；启用缺陷、斑点、屏蔽区域算法和手动编辑定位区域。",
           "Display all the parameters; switch the defect, spot and ignore-area algorithms and manual positioning "
           "on or off."},
          {{390, 391, 520, 397}, "启用黑色面积、白色面积、白点数量、相似度的检测方法。",
           "Switch the black area, white area, white number and similarity checks on or off."},
          kSteps,
          kSettingsPages,
          kSettingsConfirm}},
        // 4: settings, Network Settings
        {328,
         {{{358, 410}, "连接大数据系统；有几块网卡时选择用哪一块连接。",
           "Connects to the data system; with several network cards choose the one to use."},
          {{363, 416, 417}, "本机在数据系统里的名称、视频类型和传输帧率。",
           "This panel's name in the data system, the video type and the frames per second sent."},
          {{411, 424}, "测试到服务器的连接（结果显示在下面）；其他网络设置：服务器、产品和提醒。",
           "Test connection tries the server (the result shows below); Other network settings: servers, products "
           "and reminders."},
          kSettingsPages,
          kSettingsConfirm}},
        // 5: settings, Input Output Settings
        {259,
         {{{179, 178, 192, 190}, "停止检测时禁止合模；合模时切断顶针；产品检测不控制顶针；产品NG时顶针脉冲不报警。",
           "Withhold the clamp while detection is stopped; cut the ejector while clamping; product detection "
           "leaves the ejector alone; NG product: ejector pulse, no alarm."},
          {{202, 193, 513}, "OK和NG输出脉冲；OK后按时间切断合模或顶针。",
           "Pulse the OK and NG outputs; cut the clamp or ejector a fixed time after OK."},
          {{265, 528, 195}, "安全门触发检测、控制蜂鸣器、打开安全门解除报警。",
           "The safety door starts the detection, sounds the buzzer, lifts the alarm when opened."},
          {{515, 550}, "报警时切断顶针或合模信号（只在显示出厂参数时显示）。",
           "Cut the ejector or clamp signal on an alarm (shown with Display factory param)."},
          {{336, 168, 169, 166, 524}, "输入超时、顶针和合模脉冲长度、提前切断、消抖时间（毫秒）。",
           "Input time-out, ejector and clamp pulse lengths, early cut, shake erase time (ms)."},
          {{203, 334, 273, 274, 275, 281, 496}, "输入4和输出4的用途；各输出和报警输出的初始状态（出厂参数，只在显示出厂参数时显示）。",
           "What input 4 and output 4 are used for; the initial state of each output and of the alarm output "
           "(factory settings, shown with Display factory param)."},
          {{473, 498}, "自定义IO：每次检测的输入和输出；IO名称：屏幕底部显示的名称。",
           "Custom IO: the inputs and outputs of each detection; IO name: the names at the bottom of the screen."},
          kSteps,
          kSettingsPages,
          kSettingsConfirm}},
        // 6: the alarm handling of the set-up panel
        {601,
         {{{61}, "取出残留的产品后重新检测；结果正常则机器继续。最常用的处理方法。",
           "Inspects again after the leftover part was taken out; when good the machine goes on. The usual way "
           "out of an alarm."},
          {{47, 532}, "这一模不检测（不检测并停止：停止检测），机器继续。确认是误报时使用；可能要密码。",
           "This cycle is not inspected (Not check and stop: detection stops too) and the machine goes on. Use it "
           "for a false alarm; may ask for the password."},
          {{48}, "把报警图片加为模板，以后同样的画面不再报警。产品正常但外观变了时使用。",
           "Adds the alarm picture as a template: the same picture is good from now on. Use it when the part is "
           "good but looks different."},
          {{54, 56}, "把报警点加为屏蔽点，或删除屏蔽点。只用于不会卡模的小变化。",
           "Makes the alarm points ignore points, or deletes them. Only for small changes that cannot crush the "
           "mould."},
          {{41, 212, 111}, "切换显示的图片（实时画面或模板）；帮助打开这一页。",
           "Changes the picture shown (live or template); Help opens this page."}}},
        // 7: settings, Advanced Param
        {229,
         {{{226, 227, 171}, "输入两次新密码后按修改密码。", "Type the new password twice, then Change PWD."},
          {{182, 183, 184}, "参数组：备份当前参数、还原或删除所选的组（换回以前的模具时还原）。",
           "Parameter groups: back up the present settings, restore or delete the chosen one (restore when a "
           "mould made before comes back)."},
          {{206, 401, 458, 326, 325, 210}, "操作记录、修改时间、校准触摸屏、导出数据到U盘、从U盘更新程序、退出程序。",
           "Op-Record, Modify Time, calibrate the touch screen, Export DT to the USB stick, Update PG from it, "
           "Exit the program."},
          {{254, 272, 256, 191, 389}, "显示出厂参数、显示手动拍照按钮、屏幕声音、自动生成区域、保存OK记录。",
           "Display factory param, the manual snapshot buttons, screen sound, automatic regions, keep the OK "
           "records."},
          {{194, 341, 342, 201}, "不检测、添加模板、忽略报警点时要密码；全部保存为测试图像。",
           "Ask the password for Don't detect, Add to template, Ignore alarm point; save every picture for tests."},
          {{457, 470, 471, 188, 181, 403, 213}, "NG图像、实时显示区域、模号；放大倍数、最小斑点、角度、偏移量。",
           "NG image, live regions, mould number; Amplify, Min Spot, Angle and Offset of the inspection."},
          {{243, 189, 185, 186, 187}, "熄屏时间、自动登出（秒）；模板数量、NG和OK记录的数量。",
           "Screen off and automatic logout (s); how many templates, NG and OK records are kept."},
          kSteps,
          kSettingsPages,
          kSettingsConfirm}},
        // 8: settings, Op-Record
        {206,
         {{{206}, "左边选日期，右边列出那天谁在什么时候改了什么、报警怎么处理的。",
           "Choose a day on the left; the right lists who changed what and when, and how each alarm was lifted."},
          kSettingsPages,
          kSettingsConfirm}},
        // 9: the set-up panel
        {130,
         {{{49, 51, 53, 104}, "在画面上画矩形、圆形、多边形或手绘的检测区域。",
           "Draws a rectangle, circle, polygon or free-hand region on the picture."},
          {{50, 9, 55, 57}, "修改区域的参数；复制当前区域；删除当前或全部区域。",
           "Changes a region's settings; copies the current region; deletes it or every region."},
          {{52, 59, 62, 63}, "查看模板，上一张、下一张，删除模板。",
           "Shows the templates, the previous and next one, deletes a template."},
          {{41}, "切换显示的图片：模板、实时画面或记录。", "Changes the picture shown: templates, live or records."},
          {{42}, "保存区域并结束设置（先询问）。", "Keeps the regions and ends the set-up (after a question)."}}},
        // 10: the IO assignment
        {499,
         {{{497}, "把IO分配恢复为机型的默认值。", "Puts the IO assignment back to the machine type's defaults."},
          {{476}, "每行是一次检测：勾选它的输出（以IO名称显示），选它的触发输入。",
           "Each row is one detection: tick its outputs (shown by their IO names) and choose its trigger input."},
          {{121}, "保存IO分配。", "Keeps the IO assignment."}}},
        // 11: the camera renumbering
        {396,
         {{{395}, "为每台相机选择新的编号。更换或增加相机后使用。",
           "Chooses each camera's new number. Use it after a camera was replaced or added."},
          {{58}, "不改编号，关闭。", "Closes without a change."},
          {{121}, "保存新的编号。", "Keeps the new numbers."}}},
    };
    // Callers check the page against kPageCount and then index without a further check, so the
    // table must hold at least kPageCount pages.
    return p;
}

// Looks up one entry of the text table. Language 1 is the second column; any other value falls
// back to the first.
QString text(int entry, int lan)
{
    if (entry < 0 || entry >= kTextCount)
        return {};
    // simplified() turns line breaks and runs of blanks into single spaces, so a caption broken
    // over two lines on its control becomes one line here and can be compared or joined.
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

// Works from a 1024 x 768 plan, scaled by the tighter of the two directions so nothing outgrows
// the screen. Traced for 1024 x 768 with 9 rows: f = 1, the title covers y 50 to 105, rows start
// at 119 with a pitch of 70, buttons are 220 x 50 and descriptions start at x = 284.
Geometry geometryFor(const QSize& size, int controls)
{
    Geometry g;
    g.f = std::min(size.width() / 1024.0, size.height() / 768.0);
    // The bar height is chosen by the screen width and is not multiplied by f, unlike the other
    // measures.
    const int bar = size.width() > 1024 ? 70 : 40;
    // The same 40-unit margin is written out again in descriptionRect() and draw(); change all of
    // them together or buttons and texts no longer line up.
    const int m = int(40 * g.f);
    g.title = QRect(m, bar + int(10 * g.f), size.width() - 2 * m, int(56 * g.f));
    g.top = g.title.bottom() + int(14 * g.f);
    // Rows are 80 units apart while they fit, else they share the height left above a 16-unit
    // bottom margin. On 1024 x 768 that leaves 768 - 119 - 16 = 633: 7 rows keep 80, 10 rows get
    // 63. max(1, ...) avoids a division by zero for a page without rows.
    g.rowH = std::min(int(80 * g.f), (size.height() - g.top - int(16 * g.f)) / std::max(1, controls));
    // Stays at least 8 units below the pitch, so that buttons of neighbouring rows do not touch
    // when a page has many rows.
    g.button = QSize(int(220 * g.f), std::min(int(50 * g.f), g.rowH - int(8 * g.f)));
    g.textX = m + g.button.width() + int(24 * g.f);
    // The floor of 12 keeps descriptions legible on small screens: 640 x 480 gives f = 0.625 and
    // int(10.6) = 10, which is raised to 12.
    g.textSize = std::max(12, int(17 * g.f));
    return g;
}

} // namespace

int HelpPages::settingsPage(int settings)
{
    // Indexed by the settings screen's own page number. Help page 6 explains the alarm handling,
    // so the sequence jumps from 5 to 7: settings page 4 leads to help page 7. Other numbers give
    // -1, which the functions here treat as no page.
    static const int page[] = {2, 3, 4, 5, 7, 8};
    return settings >= 0 && settings < 6 ? page[settings] : -1;
}

QString HelpPages::title(int page, int lan)
{
    return (page < 0 || page >= kPageCount) ? QString() : text(pages()[size_t(page)].title, lan);
}

// The captions of one row as the controls show them.
static QStringList rowCaptions(const std::vector<Cap>& caps, int lan)
{
    // Built for looking captions up, not for painting: a text with %1 is expanded to its possible
    // numbers, where draw() shows a single N.
    QStringList out;
    for (const Cap& c : caps) {
        if (c.literal) {
            out << QString::fromUtf8(c.literal);
            continue;
        }
        const QString t = text(c.entry, lan);
        if (t.contains(QLatin1String("%1"))) {
            // Numbered by digits or by the ordinals ("1st" ...).
            for (int n = 1; n <= 9; ++n)
                out << t.arg(n);
            // The ordinals are text entries 477 to 484, so a text with %1 yields 9 + 8 = 17
            // captions. If those entries move in the text table, 477 has to follow.
            for (int n = 0; n < 8; ++n)
                out << t.arg(text(477 + n, lan));
        } else {
            out << t;
        }
    }
    return out;
}

// Joins the captions of all rows in page order; which row a caption came from is not kept. An
// unknown page gives an empty list.
QStringList HelpPages::captions(int page, int lan)
{
    QStringList out;
    if (page >= 0 && page < kPageCount)
        for (const Control& c : pages()[size_t(page)].controls)
            out << rowCaptions(c.captions, lan);
    return out;
}

// Both numbers count from 0. The page is tested first, since the row count can only be read from a
// page that exists; anything out of range gives an empty string.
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

// Gives the area draw() paints the description into, because both pass the page's row count to the
// same layout. Row 3 of page 2 on 1024 x 768 (9 rows): y = 119 + 3 * 70 = 329, width 1024 - 40 -
// 284 = 700, height 70. `control` is not checked against the row count.
QRect HelpPages::descriptionRect(int page, int control, const QSize& size)
{
    const Geometry g = geometryFor(size, controlCount(page));
    return QRect(g.textX, g.top + control * g.rowH, size.width() - int(40 * g.f) - g.textX, g.rowH);
}

QFont HelpPages::descriptionFont(const QSize& size)
{
    // The font size depends on the screen size alone, so any row count would do here; 1 is a
    // placeholder. The result matches the font draw() uses for descriptions.
    return Skin::uiFont(geometryFor(size, 1).textSize);
}

QImage HelpPages::draw(int page, int lan, const QSize& size)
{
    QImage img(size, QImage::Format_RGB32);
    // Set on the image itself, so that save() carries it into the PNG as a text entry, where
    // isOwnPage() finds it. It is set before the page check, so an image returned early for an
    // unknown page bears it too.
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
    // Shares the title's rectangle, aligned to the right. Pages count from 0 inside and from 1 for
    // the reader.
    p.drawText(g.title, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 / %2").arg(page + 1).arg(kPageCount));
    const QPixmap button = Skin::loadPixmap(QStringLiteral("buttonu.png"));
    const QFont captionFont = Skin::uiFont(int(20 * g.f));
    const QFont textFont = Skin::uiFont(g.textSize);
    for (int i = 0; i < int(pg.controls.size()); ++i) {
        const int y = g.top + i * g.rowH;
        // Centred in its row: with a pitch of 70 and a height of 50 the button begins 10 below the
        // top of the row.
        const QRect b(int(40 * g.f), y + (g.rowH - g.button.height()) / 2, g.button.width(), g.button.height());
        p.drawPixmap(b, button);
        p.setPen(Qt::white);
        p.setFont(captionFont);
        const Control& row = pg.controls[size_t(i)];
        QStringList shown;
        for (const Cap& cap : row.captions) {
            const QString t = cap.literal ? QString::fromUtf8(cap.literal) : text(cap.entry, lan);
            // One N stands for all the numbers; the numbered forms would never fit a button.
            shown << (t.contains(QLatin1String("%1")) ? t.arg(QLatin1Char('N')) : t);
        }
        if (row.shown)
            shown = QStringList{QString::fromUtf8(row.shown)};
        // All the captions where they fit the button, else fewer: the first
        // ones and the last, the rest in the description.
        const QSize room(b.width() - int(12 * g.f), b.height());
        const QString gap = QStringLiteral(" … ");
        QStringList tries{shown.join(QStringLiteral(" / "))};
        // Candidates go from longest to shortest. Four captions give "A / B / C / D", "A / B … D",
        // "A … D" and then "A …". With one or two captions the loop does not run, and only the
        // full text and the first caption with dots are tried.
        for (int first = int(shown.size()) - 2; first >= 1; --first)
            tries << QStringList(shown.mid(0, first)).join(QStringLiteral(" / ")) + gap + shown.last();
        tries << shown.first() + QStringLiteral(" …");
        CaptionFit::Fit c;
        // Takes the first candidate that is not cut. If every one is cut, `c` holds the last and
        // shortest, and that is drawn. Font and text both come from the fit, so they must be used
        // together.
        for (const QString& t : tries) {
            c = CaptionFit::fit(t, captionFont, room);
            if (!c.cut)
                break;
        }
        p.setFont(c.font);
        p.drawText(b, Qt::AlignCenter, c.text);
        p.setPen(Qt::yellow);
        p.setFont(textFont);
        p.drawText(descriptionRect(page, i, size), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   description(page, i, lan));
    }
    return img;
}

// Asks the reader for the text entry only and does not load the picture. A file that is missing,
// or has no such entry, yields an empty text, which differs from the mark, so the answer is false.
bool HelpPages::isOwnPage(const QString& file)
{
    return QImageReader(file).text(QLatin1String(kSourceKey)) == QLatin1String(kSourceValue);
}

// Fills the folders "help" (language 0) and "help-en" (language 1) below `dir`. True means that
// both folders exist and no save failed; after a failure the remaining pages are still tried.
bool HelpPages::write(const QString& dir, const QSize& size)
{
    bool ok = true;
    for (int lan : {0, 1}) {
        const QDir d(QDir(dir).filePath(lan == 1 ? QStringLiteral("help-en") : QStringLiteral("help")));
        // The call stands before `&& ok` so that it runs even after an earlier failure; the other
        // way round, one error would skip the rest. The same holds for save() below.
        ok = QDir().mkpath(d.path()) && ok;
        for (int page = 0; page < kPageCount; ++page) {
            // Two digits padded with zeros, so that names sort in page order: page 3 becomes
            // "03.png", page 11 "11.png".
            const QString file = d.filePath(QStringLiteral("%1.png").arg(page, 2, 10, QChar('0')));
            // An existing file is kept whatever it holds and counts as success, so a picture put
            // there by hand survives. It also means that a changed table or another `size` shows
            // only after the old files were removed.
            if (!QFileInfo::exists(file))
                ok = draw(page, lan, size).save(file) && ok;
        }
    }
    return ok;
}
