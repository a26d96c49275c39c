# Writes OUT, the table of zone_rules.cpp: every zone of the system's zone folder that
# zone1970.tab and zone.tab name, and UTC, sorted by name, each with its history and its
# current rules as its file (TZif, version 2 or later) gives them: the offset before its first
# change, its changes (the instant and the offset after it), and the POSIX TZ string that
# ends the file, which rules the times after the last change. A change that keeps the offset,
# the daylight-saving flag and the abbreviation of the time before it is no change, as cctz
# reads the files on Linux.
#   cmake -DZONES=/usr/share/zoneinfo -DOUT=zone_rules_table.cpp -P zone_rules.cmake

# The helpers name the variable that holds a file's hex text, rather than take the text: an
# argument is copied at each call, and a file's text is some kilobytes.

# The unsigned number of `bytes` bytes at byte `at` of the hex text, big-endian.
function(tzif_unsigned hexName at bytes out)
    math(EXPR from "${at} * 2")
    math(EXPR length "${bytes} * 2")
    string(SUBSTRING "${${hexName}}" ${from} ${length} digits)
    math(EXPR value "0x${digits}")
    set(${out} ${value} PARENT_SCOPE)
endfunction()

# The signed 32-bit number at byte `at`.
function(tzif_int32 hexName at out)
    tzif_unsigned(${hexName} ${at} 4 value)
    if(value GREATER_EQUAL 2147483648)
        math(EXPR value "${value} - 4294967296")
    endif()
    set(${out} ${value} PARENT_SCOPE)
endfunction()

# The signed 64-bit time at byte `at`, where it fits in 32 bits; else nothing (the far past
# that zic writes as the first change of some files).
function(tzif_time hexName at out)
    math(EXPR from "${at} * 2")
    string(SUBSTRING "${${hexName}}" ${from} 8 high)
    math(EXPR low "${at} + 4")
    tzif_unsigned(${hexName} ${low} 4 value)
    if(high STREQUAL "00000000")
        set(${out} ${value} PARENT_SCOPE)
    elseif(high STREQUAL "ffffffff")
        math(EXPR value "${value} - 4294967296")
        set(${out} ${value} PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

# The six counts of the header at byte `at`: isutcnt isstdcnt leapcnt timecnt typecnt charcnt.
function(tzif_counts hexName at out)
    set(counts "")
    foreach(field RANGE 0 5)
        math(EXPR fieldAt "${at} + 20 + 4 * ${field}")
        tzif_unsigned(${hexName} ${fieldAt} 4 count)
        list(APPEND counts ${count})
    endforeach()
    set(${out} "${counts}" PARENT_SCOPE)
endfunction()

# Sets `out_first` to the offset before the file's first change, `out_changes` to its changes
# as "instant,offset" items and `out_rule` to the POSIX TZ string after its data; all empty for
# a file that is no TZif of version 2 on.
function(tzif_history path out_first out_changes out_rule)
    set(${out_first} "" PARENT_SCOPE)
    set(${out_changes} "" PARENT_SCOPE)
    set(${out_rule} "" PARENT_SCOPE)
    file(READ "${path}" tzifHex HEX)
    string(SUBSTRING "${tzifHex}" 0 10 magic)
    if(NOT magic MATCHES "^545a6966(32|33|34)$")
        return()
    endif()
    tzif_counts(tzifHex 0 counts)
    list(GET counts 2 leaps)
    list(GET counts 3 times)
    list(GET counts 4 types)
    list(GET counts 5 chars)
    list(GET counts 1 stds)
    list(GET counts 0 uts)
    # The 64-bit part follows the 32-bit one.
    math(EXPR at "44 + ${times} * 5 + ${types} * 6 + ${chars} + ${leaps} * 8 + ${stds} + ${uts}")
    tzif_counts(tzifHex ${at} counts)
    list(GET counts 2 leaps)
    list(GET counts 3 times)
    list(GET counts 4 types)
    list(GET counts 5 chars)
    list(GET counts 1 stds)
    list(GET counts 0 uts)
    # The POSIX TZ string stands between two line ends after the 64-bit part.
    math(EXPR footerAt
         "${at} + 44 + ${times} * 9 + ${types} * 6 + ${chars} + ${leaps} * 12 + ${stds} + ${uts}")
    file(READ "${path}" footer OFFSET ${footerAt})
    string(STRIP "${footer}" rule)
    math(EXPR timesAt "${at} + 44")
    math(EXPR indexesAt "${timesAt} + ${times} * 8")
    math(EXPR typesAt "${indexesAt} + ${times}")
    # Each type, by its index as the file writes it (two hex digits): its offset, and its
    # offset, daylight-saving flag and abbreviation as one key.
    math(EXPR lastType "${types} - 1")
    foreach(type RANGE 0 ${lastType})
        math(EXPR typeAt "${typesAt} + 6 * ${type}")
        tzif_int32(tzifHex ${typeAt} offset)
        math(EXPR flagsAt "${typeAt} + 4")
        tzif_unsigned(tzifHex ${flagsAt} 2 flags)
        math(EXPR index "${type}" OUTPUT_FORMAT HEXADECIMAL)
        string(REGEX REPLACE "^0x" "" index "${index}")
        string(LENGTH "${index}" digits)
        if(digits EQUAL 1)
            set(index "0${index}")
        endif()
        string(TOLOWER "${index}" index)
        set(offset_${index} ${offset})
        set(key_${index} "${offset}:${flags}")
        if(type EQUAL 0)
            # The time before the first change is of the first type.
            set(first ${offset})
            set(key "${offset}:${flags}")
        endif()
    endforeach()
    # The changes, their times and type indexes cut from the text at once: a command or two
    # for each change, which a zone folder has some 80,000 of.
    set(changes "")
    if(times GREATER 0)
        math(EXPR from "${timesAt} * 2")
        math(EXPR length "${times} * 16")
        string(SUBSTRING "${tzifHex}" ${from} ${length} text)
        string(REGEX MATCHALL "................" instants "${text}")
        math(EXPR from "${indexesAt} * 2")
        math(EXPR length "${times} * 2")
        string(SUBSTRING "${tzifHex}" ${from} ${length} text)
        string(REGEX MATCHALL ".." indexes "${text}")
        foreach(time index IN ZIP_LISTS instants indexes)
            if(key STREQUAL "${key_${index}}")
                continue()
            endif()
            set(key "${key_${index}}")
            if(time MATCHES "^00000000(........)$")
                math(EXPR instant "0x${CMAKE_MATCH_1}")
            elseif(time MATCHES "^ffffffff(........)$")
                math(EXPR instant "0x${CMAKE_MATCH_1} - 4294967296")
            else()
                # In the far past: the type it sets holds from the beginning.
                set(first ${offset_${index}})
                continue()
            endif()
            list(APPEND changes "${instant},${offset_${index}}")
        endforeach()
    endif()
    set(${out_first} ${first} PARENT_SCOPE)
    set(${out_changes} "${changes}" PARENT_SCOPE)
    set(${out_rule} "${rule}" PARENT_SCOPE)
endfunction()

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
set(changeRows "")
set(changeCount 0)
foreach(name IN LISTS names)
    if(NOT EXISTS "${ZONES}/${name}")
        continue()
    endif()
    tzif_history("${ZONES}/${name}" first changes rule)
    if(first STREQUAL "" OR NOT rule MATCHES "^[-+<>,./:0-9A-Za-z]+$")
        continue()
    endif()
    list(LENGTH changes count)
    string(APPEND rows "    {\"${name}\", \"${rule}\", ${first}, ${changeCount}, ${count}},\n")
    foreach(change IN LISTS changes)
        string(REPLACE "," ", " change "${change}")
        string(APPEND changeRows "    {${change}},\n")
    endforeach()
    math(EXPR changeCount "${changeCount} + ${count}")
endforeach()
file(WRITE "${OUT}.tmp" "// Made by cmake/zone_rules.cmake from the zone files of the build machine.\n"
    "#include \"clock/zone_rules.hpp\"\n\nnamespace vellumbrook {\n\n"
    "const ZoneRules kZoneRules[] = {\n${rows}};\n"
    "const std::size_t kZoneRuleCount = sizeof kZoneRules / sizeof kZoneRules[0];\n\n"
    "const ZoneChange kZoneChanges[] = {\n${changeRows}    {0, 0}};\n\n"
    "}  // namespace vellumbrook\n")
file(RENAME "${OUT}.tmp" "${OUT}")
