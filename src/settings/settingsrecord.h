#pragma once
// The operation-record line of a confirmed settings change: entry 235
// ("Modify the system parameters") followed by one phrase per changed value,
// in a fixed order, each phrase naming the value with its old and new
// content. Every phrase text carries its own leading separator, so phrases
// are joined with nothing between them. A pure function of the two records
// and the language, so it can be checked without a screen.

#include <QString>

class WizardPara;

namespace SettingsRecord {

// The line for `applied` (the values in force) changed into `edited`, in
// language `lan` (1 English, anything else Chinese). Fields without a phrase
// (machine type, mirrors, link switches, volume, ...) add nothing; when only
// they changed the line is entry 235 alone.
QString text(const WizardPara& applied, const WizardPara& edited, int lan);

} // namespace SettingsRecord
