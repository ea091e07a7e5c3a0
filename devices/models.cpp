/*
 * Maps model class names to factories that build module objects, and device type codes to those
 * class names. It also builds one set of modules keyed by type code. CreateModel and
 * ModelClassOfType scan their tables linearly, and the first match wins. TModuleSet walks the code
 * table once, creates modules through CreateModel, and records a non-owning pointer for each code,
 * so several codes can share one object.
 */
#include "devices/models.h"

#include <functional>
#include <string>

namespace zevo {

namespace {

using TFactory = std::function<std::unique_ptr<TBrevisModule>(TClock&)>;

// The lambda captures nothing, so every call of the factory builds a fresh T on the given clock
// and returns it as the base pointer.
template <typename T>
std::pair<std::string_view, TFactory> Entry(std::string_view name)
{
    return {name, [](TClock& clock) { return std::unique_ptr<TBrevisModule>(std::make_unique<T>(clock)); }};
}

// A function-local static, built once on the first call and shared by every later lookup; a name
// listed twice would only ever reach its first entry.
const std::vector<std::pair<std::string_view, TFactory>>& Factories()
{
    static const std::vector<std::pair<std::string_view, TFactory>> factories = {
        Entry<TORNAIKBUS>("TORNAIKBUS"),       Entry<TORNAI8BUS>("TORNAI8BUS"),
        Entry<TORNAOBUS>("TORNAOBUS"),         Entry<TORNAO6BUS>("TORNAO6BUS"),
        Entry<TORNDIBUS>("TORNDIBUS"),         Entry<TORNDOBUS>("TORNDOBUS"),
        Entry<TORNDIOBUS>("TORNDIOBUS"),       Entry<TORNDOSBUS>("TORNDOSBUS"),
        Entry<TORNDORBUS>("TORNDORBUS"),       Entry<TORNAPeak>("TORNAPeak"),
        Entry<TORNDOS12BUS>("TORNDOS12BUS"),   Entry<TORNDI14BUS>("TORNDI14BUS"),
        Entry<TORNDOFBUS>("TORNDOFBUS"),       Entry<TW720BUS>("TW720BUS"),
        Entry<TORNTCBUS>("TORNTCBUS"),         Entry<TORNRSBUS>("TORNRSBUS"),
        Entry<TORNAPeak_EXT>("TORNAPeak_EXT"), Entry<TORNAIK12BUS>("TORNAIK12BUS"),
        Entry<TORNFLAMEBUS>("TORNFLAMEBUS"),   Entry<TORNFLAMEDETECTORBUS>("TORNFLAMEDETECTORBUS"),
        Entry<TORN2APeak>("TORN2APeak"),       Entry<TORN2ARPeak>("TORN2ARPeak"),
        Entry<TORNTCMSBUS>("TORNTCMSBUS"),     Entry<TORN3DPeak>("TORN3DPeak"),
        Entry<TN960BUS>("TN960BUS"),           Entry<TORNAO2Apex>("TORNAO2Apex"),
        Entry<TORNTCApex>("TORNTCApex"),       Entry<TORNnHubApex>("TORNnHubApex"),
        Entry<TORNAI4Apex>("TORNAI4Apex"),     Entry<TMIOApex>("TMIOApex"),
        Entry<TORNDIOApex>("TORNDIOApex"),     Entry<TORNRSApex>("TORNRSApex"),
        Entry<TORNAIApex>("TORNAIApex"),       Entry<TORNAI7Apex>("TORNAI7Apex"),
        Entry<TMIOExApex>("TMIOExApex"),       Entry<TW721BUS>("TW721BUS"),
        Entry<TORNDIO24Terra>("TORNDIO24Terra"), Entry<TORNAI24Terra>("TORNAI24Terra"),
        Entry<TORNAO16Terra>("TORNAO16Terra"), Entry<TORNDIO4Terra>("TORNDIO4Terra"),
        Entry<TORNAI8Terra>("TORNAI8Terra"),   Entry<TORNMIOTerra>("TORNMIOTerra"),
        Entry<TORNAITerra>("TORNAITerra"),
    };
    return factories;
}

// Device type code -> model class, as the model table lists them.
constexpr std::pair<uint16_t, std::string_view> TypeClasses[] = {
    {0, "TORNAIKBUS"},     {1, "TORNAI8BUS"},     {2, "TORNAOBUS"},        {3, "TORNAO6BUS"},
    {4, "TORNDIBUS"},      {5, "TORNDOBUS"},      {6, "TORNDIOBUS"},       {7, "TORNDOSBUS"},
    {8, "TORNDORBUS"},     {10, "TORNDIBUS"},     {15, "TORNAPeak"},       {17, "TORNDOS12BUS"},
    {18, "TORNDI14BUS"},   {19, "TORNDOFBUS"},    {20, "TORNAIKBUS"},      {21, "TW720BUS"},
    {22, "TORNTCBUS"},     {23, "TORNRSBUS"},     {24, "TORNAPeak_EXT"},   {25, "TORNAIK12BUS"},
    {26, "TORNFLAMEBUS"},  {27, "TORNFLAMEDETECTORBUS"}, {28, "TORN2APeak"}, {29, "TORN2ARPeak"},
    {30, "TORNTCMSBUS"},   {31, "TORNAIKBUS"},    {32, "TORN3DPeak"},      {33, "TN960BUS"},
    {34, "TORNAO2Apex"},   {35, "TORNTCApex"},    {36, "TORNnHubApex"},    {37, "TORNAI4Apex"},
    {38, "TMIOApex"},      {39, "TORNDIOApex"},   {40, "TORNRSApex"},      {41, "TORNAIApex"},
    {42, "TORNAI7Apex"},   {43, "TMIOExApex"},    {44, "TW721BUS"},        {64, "TORNDIO24Terra"},
    {65, "TORNAI24Terra"}, {66, "TORNAO16Terra"}, {67, "TORNDIO4Terra"},   {68, "TORNAI8Terra"},
    {69, "TORNMIOTerra"},  {72, "TORNAITerra"},
};

}  // namespace

// Names must match exactly, so "tornaikbus" gives nullptr. Each match builds a new module that the
// caller owns.
std::unique_ptr<TBrevisModule> CreateModel(std::string_view className, TClock& clock)
{
    for (const auto& [name, factory] : Factories())
        if (name == className) return factory(clock);
    return nullptr;
}

// Codes with no entry, such as 9, 11 to 14 or 16, give an empty view. Several codes can name one
// class: 0, 20 and 31 all give "TORNAIKBUS".
std::string_view ModelClassOfType(uint16_t typeCode)
{
    for (const auto& [code, name] : TypeClasses)
        if (code == typeCode) return name;
    return {};
}

TModuleSet::TModuleSet(TClock& clock)
{
    // One object per model class; a class shared by several types is created once, except that
    // types 4 and 10 get one TORNDIBUS each.
    for (const auto& [code, name] : TypeClasses) {
        TBrevisModule* existing = nullptr;
        // Trace: type 0 creates a TORNAIKBUS, and types 20 and 31 find it through type 0's entry
        // and reuse it. Type 4 creates a TORNDIBUS; type 10 skips the scan and gets a second one.
        if (code != 10)
            for (const auto& [c, m] : FByType)
                if (m->ClassName() == name) existing = m;
        if (!existing) {
            // Growing FModules moves the unique_ptrs but not the modules they own, so the raw
            // pointers kept in FByType stay valid.
            FModules.push_back(CreateModel(name, clock));
            existing = FModules.back().get();
        }
        FByType.emplace_back(code, existing);
    }
    // Built after the loop, so this is a second TORNDOFBUS beside type 19's, reachable only
    // through SpareDOF() and All().
    FModules.push_back(CreateModel("TORNDOFBUS", clock));
    FSpareDOF = FModules.back().get();
}

TBrevisModule* TModuleSet::ForType(uint16_t typeCode) const
{
    // Each code appears once in TypeClasses, so the first match is the only one; an unlisted code
    // gives nullptr.
    for (const auto& [code, module] : FByType)
        if (code == typeCode) return module;
    return nullptr;
}

}  // namespace zevo
