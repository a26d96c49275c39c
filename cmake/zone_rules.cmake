# Writes OUT, the table of zone_rules.cpp: every zone of the system's zone folder that
# zone1970.tab and zone.tab name, and UTC, with the POSIX TZ string that ends its file (its
# current rules), sorted by name.
#   cmake -DZONES=/usr/share/zoneinfo -DOUT=zone_rules_table.cpp -P zone_rules.cmake
set(names UTC)
foreach(table zone1970.tab zone.tab)
    file(READ "${ZONES}/${table}" text)
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[^#\t]+\t[^\t]+\t([^\t]+)")
            list(APPEND names "${CMAKE_MATCH_1}")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(rows "")
foreach(name IN LISTS names)
    if(NOT EXISTS "${ZONES}/${name}")
        continue()
    endif()
    # The file's last line is its POSIX TZ string.
    execute_process(COMMAND tail -n 1 "${ZONES}/${name}" OUTPUT_VARIABLE rule
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rule MATCHES "^[-+<>,./:0-9A-Za-z]+$")
        continue()
    endif()
    string(APPEND rows "    {\"${name}\", \"${rule}\"},\n")
endforeach()
list(LENGTH names count)
file(WRITE "${OUT}.tmp" "// Made by cmake/zone_rules.cmake from the zone files of the build machine.\n"
    "#include <cstddef>\n#include <utility>\n\nnamespace vellumbrook {\n\n"
    "extern const std::pair<const char*, const char*> kZoneRules[];\n"
    "extern const std::size_t kZoneRuleCount;\n\n"
    "const std::pair<const char*, const char*> kZoneRules[] = {\n${rows}};\n"
    "const std::size_t kZoneRuleCount = sizeof kZoneRules / sizeof kZoneRules[0];\n\n"
    "}  // namespace vellumbrook\n")
file(RENAME "${OUT}.tmp" "${OUT}")
