# The release as packaging/changelog, the one place it is written, gives it: the Debian
# revision, the maintainer and the date (TARNWICK_RELEASE_DATE, as the manual pages' .Dd
# wants it: "December 25, 2026"). The version must be the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_lines)
list(GET changelog_lines 0 changelog_head)
string(REGEX MATCH "\\(([0-9.]+)-([0-9]+)\\)" _ "${changelog_head}")
set(TARNWICK_DEBIAN_REVISION ${CMAKE_MATCH_2})
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog is for ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
foreach(line ${changelog_lines})
  if(line MATCHES "^ -- (.*)  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    set(TARNWICK_MAINTAINER ${CMAKE_MATCH_1})
    set(release_day ${CMAKE_MATCH_2})
    set(release_month ${CMAKE_MATCH_3})
    set(release_year ${CMAKE_MATCH_4})
    break()
  endif()
endforeach()
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${release_month}" month_index)
if(month_index LESS 0)
  message(FATAL_ERROR "packaging/changelog has no trailer line with a date")
endif()
set(month_names January February March April May June July August September October
    November December)
list(GET month_names ${month_index} release_month_name)
set(TARNWICK_RELEASE_DATE "${release_month_name} ${release_day}, ${release_year}")

