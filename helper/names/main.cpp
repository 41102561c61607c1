// Writes the source of apiFunctionNames(): the keys of the four operation
// tables, collected from the tables themselves, so the helper module binds
// exactly the operations the program serves.
#include "helper/CollectApiFunctionNames.h"

#include <cctype>
#include <cstdio>

int main()
{
    InitApiTables();
    std::vector<std::string> names;
    collectApiFunctionNames(deviceApiFunctions, names);
    collectApiFunctionNames(midiApiFunctions, names);
    collectApiFunctionNames(audioApiFunctions, names);
    collectApiFunctionNames(ethernetApiFunctions, names);
    for (const auto& name : names)
        for (char c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            {
                std::fprintf(stderr, "operation name %s is not a plain identifier\n", name.c_str());
                return 1;
            }
    std::printf("// Generated from the operation tables; do not edit.\n");
    std::printf("#include \"helper/ApiFunctionNames.h\"\n\n");
    std::printf("const std::vector<std::string>& apiFunctionNames()\n{\n");
    std::printf("    static const std::vector<std::string> names = {\n");
    for (const auto& name : names)
        std::printf("        \"%s\",\n", name.c_str());
    std::printf("    };\n    return names;\n}\n");
    return 0;
}
