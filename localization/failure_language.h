#pragma once
// The module layer names its failures in fixed English ("Threshold value reading error!") and the
// line's failures in English sentences built from the exchange ("no reply from address 0x03 after
// 2 tries"): the command line and the logs keep them so. A window shows them in the application's
// language: the failure texts by a table, the line's sentences rebuilt from the exchange itself.
#include <span>
#include <string>

#include "transport/exchange_text.h"
#include "transport/reply_rule.h"

namespace zevo {

struct TFailureTranslation {
    const char* English;
    const char* Ukrainian;
};

// Every fixed failure text of the module layer and the windows, with its Ukrainian form.
std::span<const TFailureTranslation> FailureTranslations();

// A failure text in the given language: a known English failure text translated (also the numbered
// ones, "Range #2, item #5 lower limit reading error!"), any other text as it stands.
std::string FailureTextIn(uint8_t languageId, const std::string& failure);
// The same in the application's language.
std::string LocalFailureText(const std::string& failure);

// DescribeExchangeFailure in the given language: English is the core's sentence itself.
std::string DescribeExchangeFailureIn(uint8_t languageId, const TExchangeResult& result,
                                      const TExchangeContext& context);
// A cause the window names itself: "the port is not open", optionally with the port's error.
std::string PortNotOpenTextIn(uint8_t languageId, const std::string& error);

}  // namespace zevo
