// Arbitrary bytes as a language file. The loader must never fail, and it must
// agree with the project file's JSON reader: text that reader refuses gives
// the empty map, and an object whose members are all strings gives exactly
// those members, the later of two equal names winning.
#include "core/files/file_errors.h"
#include "core/files/json_reader.h"
#include "core/i18n/lang_maps.h"
#include "fuzz_support.h"

using namespace tolvane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const i18n::LangMap map = i18n::parseLangMap(bytes);

    json::Value root;
    try {
        root = json::parseJson(bytes);
    } catch (const EncodingError&) {
        require(map.isEmpty(), "text that is not UTF-8 gives the empty map");
        return 0;
    } catch (const JsonSyntaxError&) {
        require(map.isEmpty(), "text that is not JSON gives the empty map");
        return 0;
    } catch (const NestingTooDeepError&) {
        require(map.isEmpty(), "nesting too deep for the reader gives the empty map");
        return 0;
    }
    if (!root.isObject()) {
        require(map.isEmpty(), "a value other than an object gives the empty map");
        return 0;
    }
    i18n::LangMap expected;
    for (const json::Member& m : root.object()) {
        // Values that are not strings are the file's own mistake; what the map
        // makes of them is not settled, so only all-string files are compared.
        if (!m.second.isString())
            return 0;
        expected.insert(m.first, m.second.string());
    }
    require(map == expected, "the map holds exactly the file's members");
    return 0;
}
