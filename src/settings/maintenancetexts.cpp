/*
 * Looks up a message in a fixed table by its id and the language in gLan. The id is the row
 * number, so the rows must stay in the order of the enum. text() returns the string with its %1
 * and %2 still in place for the caller to fill.
 */
#include "settings/maintenancetexts.h"

#include "base/texttable.h"

QString MaintenanceTexts::text(Id id)
{
    // ExportLocked is 6 and so the seventh row. Too many rows do not compile, but too few or
    // swapped ones do, and some ids then give the wrong message or none.
    static const char* const texts[Count][2] = {
        {"网络设置无效，未保存：\r\n%1", "Invalid network setting, not saved: \r\n%1"},
        {"设备号无效，未保存！\r\n限字母、数字和“-”，最多63个，\r\n“-”不在首尾，不能全是数字",
         "Invalid host name, not saved! \r\nLetters, digits, \"-\"; at most 63; \r\nno \"-\" at an end, not digits alone"},
        {"升级包签名校验失败，\r\n未升级！",
         "The update package failed its \r\n signature check, nothing was updated!"},
        {"升级包已损坏，未升级！", "The update package is broken, \r\n nothing was updated!"},
        {"导出失败，U盘已拔出或已满，\r\n原始图片已保留！",
         "Export failed: the U disk was removed \r\n or is full, the raw images are kept!"},
        {"导出失败：%1\r\n%2，\r\n原始图片已保留！", "Export failed: %1 \r\n %2, \r\n the raw images are kept!"},
        {"数据库被其他程序锁定", "the database is locked"},
        {"该文件无法读取", "it cannot be read"},
        {"U盘无法写入该文件", "the U disk cannot take it"},
        {"复制时一直在变化", "it kept changing while copied"},
        {"U盘上的副本与原文件不同", "its copy on the U disk differs"},
        {"导出失败：数据无法写入U盘，\r\n原始图片已保留！",
         "Export failed: the data could not be \r\n written to the U disk, \r\n the raw images are kept!"},
        {"导出失败：U盘无法卸载！", "Export failed: the U disk could \r\n not be unmounted!"},
        {"参数组名称无效！", "Invalid parameter group name!"},
        {"参数组不存在或不完整！", "The parameter group is missing \r\n or incomplete!"},
        {"默认参数组不能删除！", "The default parameter group \r\n cannot be deleted!"},
        {"文件复制失败！", "Copying the files failed!"},
        {"正在处理，请稍候...", "Working, please wait..."},
    };
    // Count itself is refused too, since it is one past the last row.
    if (id < 0 || id >= Count)
        return {};
    // The second column is used only when gLan is 1; every other value gives Chinese.
    return QString::fromUtf8(texts[id][gLan == 1 ? 1 : 0]);
}
