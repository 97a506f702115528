/*
 * Fills a folder by running each part's own writer in turn and merging their results into one
 * success flag.
 */
#include "app/workfolder.h"

#include "base/texttable.h"
#include "cycle/files/cycleassets.h"
#include "settings/helppages.h"
#include "store/storetemplates.h"
#include "ui/skin.h"

#include <QDir>
#include <glog/logging.h>

bool WorkFolder::init(const QString& dir)
{
    if (!QDir().mkpath(dir)) {
        LOG(ERROR) << "cannot create working folder " << dir.toStdString();
        return false;
    }
    const QDir d(dir);
    bool ok = d.mkpath(QStringLiteral("cnt_net"));
    // The call stands before && ok, so a step that failed does not keep the later ones from
    // running.
    ok = StoreTemplates::layOut(dir) && ok;
    ok = CycleAssets::layOut(dir) && ok;
    ok = Skin::writeSkinImages(d.filePath(QStringLiteral("images"))) && ok;
    // Help pages in both languages, drawn from the screens' captions.
    FillTextTable();
    ok = HelpPages::write(dir) && ok;
    return ok;
}
