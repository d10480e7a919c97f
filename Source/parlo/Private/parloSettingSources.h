#pragma once

// Where each setting's value came from, and what is wrong with the values stored in the files: the
// settings read through the engine's layers (see parloSetting.h), with a report. A stored value is
// used as it is stored when it is usable; otherwise the report says so, naming the setting and the
// file: a value that cannot be read gives way to the value of the layer below (a warning), a Host
// with a trailing '/' is used without it (a warning), and a Host that is empty, has no scheme or a
// scheme other than http:// or https:// stops every run before anything is sent (fatal).

#include "parloSetting.h"

#include <string>
#include <string_view>
#include <vector>

// The layer a value came from, lowest first.
enum class EparloSettingSource
{
    Default,     // the property list's default
    Project,     // the project's Config/DefaultEngine.ini
    User,        // the user's Saved/Config/<Platform>/Engine.ini
    Environment, // PARLO_API_KEY
};

// "default", "project", "user" or "environment".
const char* ToString(EparloSettingSource source);

struct FparloSettingOrigin
{
    EparloSettingSource Source = EparloSettingSource::Default;
    std::string File; // the file the value was read from; empty for the default and the environment
};

struct FparloSettingProblem
{
    std::string Setting; // the property's name; the key as written for a key that is no setting; empty
                         // for a file that cannot be read
    bool bFatal = false; // the value cannot be used: no run may start with it
    std::string Message; // names the setting and the file, and the value used instead or the fix
};

struct FparloSettingsReading
{
    UparloSetting Setting;
    std::vector<FparloSettingOrigin> Origins;   // one per property, in the order of kparloSettingProperties
    std::vector<FparloSettingProblem> Problems; // of the values in effect, in the order found

    const FparloSettingOrigin& OriginOf(const FparloSettingProperty& property) const;
};

// The settings through the layers, with where each value came from and the problems of the stored
// values. Needs the engine context (for the project's paths). Safe from any thread; logs nothing.
FparloSettingsReading ReadparloSettings();

// The problems of the settings a run is about to use, each also logged in LogParlo (a warning, or an
// error for a fatal one); a run must not start while one of them is fatal. Meant for the host of the
// module, just before it presses the button (the headless host does). `bHostReplaced`: the run does
// not use the stored Host (the headless host's --host), so its problems are left out. Safe from any
// thread.
std::vector<FparloSettingProblem> CheckparloSettingsForRun(bool bHostReplaced = false);

// Whether one of `problems` is fatal.
bool HasFatalSettingProblem(const std::vector<FparloSettingProblem>& problems);
