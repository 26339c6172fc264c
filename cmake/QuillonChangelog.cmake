# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
# Writes the Debian changelog (gzip -9n) from NEWS.md: one entry per
# "## VERSION (YYYY-MM-DD)" heading, its "- " list items as "  * " lines.
#   cmake -DNEWS=NEWS.md -DOUTPUT=changelog.gz -DVERSION=1.0.0 -DSOURCE=quillon
#         -DMAINTAINER="Name <address>" -P QuillonChangelog.cmake
# Stops with a message when the newest entry is not VERSION, so a release
# cannot be packaged with a changelog that forgot it.

# "Mon, 04 Jan 2027 12:00:00 +0000" for a date written as YYYY-MM-DD.
function(changelog_date iso out)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" _ "${iso}")
  set(y ${CMAKE_MATCH_1})
  math(EXPR m "${CMAKE_MATCH_2}")  # no leading zero, so not read as octal
  math(EXPR d "${CMAKE_MATCH_3}")
  set(day "${CMAKE_MATCH_3}")
  # Sakamoto's weekday method: 0 is Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  if(m LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR index "${m} - 1")
  list(GET offsets ${index} offset)
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${weekday} weekday_name)
  list(GET months ${index} month_name)
  string(SUBSTRING "${iso}" 0 4 year)
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} 12:00:00 +0000" PARENT_SCOPE)
endfunction()

file(STRINGS "${NEWS}" lines ENCODING UTF-8)
set(text "")
set(entry "")       # the version of the entry being written
set(entry_date "")
set(newest "")
set(body "")

macro(close_entry)
  if(entry)
    changelog_date("${entry_date}" stamp)
    string(APPEND text "${SOURCE} (${entry}) unstable; urgency=medium\n\n${body}\n -- ${MAINTAINER}  ${stamp}\n")
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][0-9A-Za-z.+~]*) \\(([0-9-]+)\\)$")
    close_entry()
    if(entry)
      string(APPEND text "\n")
    endif()
    set(entry "${CMAKE_MATCH_1}")
    set(entry_date "${CMAKE_MATCH_2}")
    if(NOT entry_date MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
      message(FATAL_ERROR "${NEWS}: the entry ${entry} needs a date written YYYY-MM-DD")
    endif()
    if(NOT newest)
      set(newest "${entry}")
    endif()
    set(body "")
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "${NEWS}: \"${line}\" is not \"## VERSION (YYYY-MM-DD)\"")
  elseif(entry AND line MATCHES "^- (.*)$")
    string(APPEND body "  * ${CMAKE_MATCH_1}\n")
  elseif(entry AND line MATCHES "^  (.*)$")
    string(APPEND body "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
close_entry()

if(NOT newest STREQUAL VERSION)
  message(FATAL_ERROR "${NEWS}: the newest entry is \"${newest}\", but the version is ${VERSION}; "
                      "add an entry \"## ${VERSION} (YYYY-MM-DD)\" at the top")
endif()

find_program(GZIP gzip REQUIRED)
get_filename_component(plain "${OUTPUT}" NAME_WLE)
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(WRITE "${folder}/${plain}" "${text}")
# -n leaves out the name and time stamp, so the package is reproducible.
execute_process(COMMAND ${GZIP} -9nf "${folder}/${plain}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${folder}/${plain}")
endif()
