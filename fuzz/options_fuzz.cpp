// libFuzzer target for the options loader. Properties checked on every input:
//  - nothing crashes, leaks or hangs (the sanitizers and libFuzzer watch that);
//  - an input that does not load leaves the tree exactly at its defaults (no half-loaded tree);
//  - an input that loads saves to a document that loads again and saves to the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "options/admin_options.h"
#include "options/xml_options_serializer.h"
#include "tests/support/sample_xml_classes.h"

namespace {

using namespace zevo;

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

void ConfigureForOptions(TXMLOptionsSerializer& serializer, TXMLClass& root)
{
    serializer.ApplicationName = "Zevozedizoduv";
    serializer.Root = &root;
}

template <class TRoot>
void Check(std::string_view input, bool versionControl)
{
    TRoot tree;
    TXMLOptionsSerializer serializer;
    ConfigureForOptions(serializer, tree);
    serializer.UseVersionControl = versionControl;
    const TLoadOutcome outcome = serializer.LoadFromString(input);
    const std::string saved = serializer.SaveToString();

    if (outcome != TLoadOutcome::loLoaded) {
        TRoot defaults;
        TXMLOptionsSerializer reference;
        ConfigureForOptions(reference, defaults);
        reference.UseVersionControl = versionControl;
        reference.Version = serializer.Version;
        Require(saved == reference.SaveToString(), "a failed load left values other than the defaults");
        return;
    }
    TRoot again;
    TXMLOptionsSerializer second;
    ConfigureForOptions(second, again);
    second.UseVersionControl = versionControl;
    Require(second.LoadFromString(saved) == TLoadOutcome::loLoaded, "a saved tree does not load");
    Require(second.SaveToString() == saved, "a saved tree does not load back to the same values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Check<TAdminOptions>(input, true);
    Check<zevo::testing::TSampleRoot>(input, false);
    return 0;
}
