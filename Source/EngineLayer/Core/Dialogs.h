#pragma once

// The editor's modal dialogs: message boxes (OK, Yes/No), progress dialogs ("slow tasks") and the
// Output Log tab. All calls are made on the main thread; a message box returns when the user has
// answered.

#include "EngineLayer/Core/Text.h"

#include <memory>
#include <string>

namespace parlo
{

enum class MessageType
{
    Ok,
    YesNo,
};

enum class MessageAnswer
{
    Ok,
    Yes,
    No,
};

// A progress dialog that is open while the object lives; destroying it closes the dialog.
class IProgressDialog
{
public:
    virtual ~IProgressDialog() = default;
    // Advances the bar by `amount` work units of the dialog's total (may be zero or negative);
    // an empty `text` keeps the default message.
    virtual void EnterProgressFrame(float amount, const std::string& text = {}) = 0;
};

class IDialogs
{
public:
    virtual ~IDialogs() = default;
    // Shows `text` and waits for the answer: Ok for an OK box, Yes or No for a Yes/No box.
    virtual MessageAnswer ShowMessage(MessageType type, const std::string& text) = 0;
    // Opens a modal progress dialog without a cancel button, `totalWork` units in all, showing the
    // localizable `defaultMessage`.
    virtual std::shared_ptr<IProgressDialog> OpenProgress(float totalWork, const LocText& defaultMessage) = 0;
    // Opens or brings to the front the editor tab with this identifier ("OutputLog").
    virtual void InvokeTab(const std::string& tabId) = 0;
};

} // namespace parlo
