# Holds the layer rule: data flows frontend/ -> disc/ -> support/ and platform/, so no file includes a
# layer above its own, and only platform/ includes system or disc-library headers. Within the Linux platform,
# the COM-shaped runtime (platform/posix/runtime/) includes none of the other rooms of platform/posix/: every
# room builds on it, never the other way.
#   cmake -DROOT=<source tree> -P check_layers.cmake     checks the tree, fails listing every breach
#   cmake -DSELF_TEST=<scratch dir> -P check_layers.cmake  plants one breach per rule and expects each caught

cmake_minimum_required(VERSION 3.25)

# The project folders each layer may include from; anything else of the project's is a breach.
set(ALLOWED_platform platform)
set(ALLOWED_support support platform)
set(ALLOWED_disc disc support platform)
set(ALLOWED_frontend frontend disc support platform)
set(LAYERS platform support disc frontend)
set(PROJECT_DIRS platform support disc frontend tests bench)
# The room of platform/posix/ that includes no other room.
set(RUNTIME_ROOM platform/posix/runtime)
# System and library headers that only platform/ may include.
set(SYSTEM_HEADER_REGEX "^(sys/|unistd\\.h|fcntl\\.h|dirent\\.h|signal\\.h|pthread\\.h|libburn/|libisofs/|blkid/|windows\\.h|objbase\\.h|imapi2)")

# Sets <out> to the breaches of the tree at <root>, one "file: #include ..." per entry.
function(find_breaches root out)
  set(breaches)
  foreach(layer IN LISTS LAYERS)
    file(GLOB_RECURSE sources LIST_DIRECTORIES false "${root}/${layer}/*.h" "${root}/${layer}/*.cpp")
    foreach(source IN LISTS sources)
      file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      file(RELATIVE_PATH name "${root}" "${source}")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
        string(REGEX MATCH "^[^/]*" top "${header}")
        if(top IN_LIST PROJECT_DIRS AND header MATCHES "/")
          if(NOT top IN_LIST ALLOWED_${layer})
            list(APPEND breaches "${name}: ${line}")
          elseif(name MATCHES "^${RUNTIME_ROOM}/" AND header MATCHES "^platform/posix/"
                 AND NOT header MATCHES "^${RUNTIME_ROOM}/")
            list(APPEND breaches "${name}: ${line}")
          endif()
        elseif(NOT layer STREQUAL "platform" AND header MATCHES "${SYSTEM_HEADER_REGEX}")
          list(APPEND breaches "${name}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${breaches}" PARENT_SCOPE)
endfunction()

if(DEFINED SELF_TEST)
  set(tree "${SELF_TEST}/layering-self-test")
  file(REMOVE_RECURSE "${tree}")
  # file | content | whether the checker must report it
  set(cases
    # a lower layer reaching up: each must be caught
    "support/a.h|#include \"disc/commands.h\"|breach"
    "support/b.cpp|#include \"frontend/driver.h\"|breach"
    "disc/c.cpp|  #  include \"frontend/driver.h\"|breach"
    "platform/d.cpp|#include \"support/utf8_string.h\"|breach"
    "disc/e.h|#include <frontend/driver.h>|breach"
    "frontend/f.cpp|#include \"tests/support/argument_list.h\"|breach"
    # a system header outside platform/
    "disc/g.cpp|#include <unistd.h>|breach"
    "support/h.cpp|#include <libburn/libburn.h>|breach"
    "disc/h2.cpp|#include <blkid/blkid.h>|breach"
    # the runtime room of the Linux platform reaching into another room, or to the platform's top
    "platform/posix/runtime/m.cpp|#include \"platform/posix/process/messages.h\"|breach"
    "platform/posix/runtime/n.h|#include \"platform/posix/posix_classes.h\"|breach"
    # what the rule allows
    "disc/i.cpp|#include \"support/string_list.h\"|fine"
    "frontend/j.cpp|#include \"disc/commands.h\"|fine"
    "platform/posix/k.cpp|#include <unistd.h>|fine"
    "platform/posix/runtime/o.cpp|#include \"platform/posix/runtime/bstr_text.h\"|fine"
    "platform/posix/runtime/p.cpp|#include \"platform/imapi2.h\"|fine"
    "platform/posix/image/q.cpp|#include \"platform/posix/runtime/com_object.h\"|fine"
    "support/l.cpp|#include <string>|fine")
  set(expected)
  foreach(entry IN LISTS cases)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 file)
    list(GET parts 1 content)
    list(GET parts 2 verdict)
    file(WRITE "${tree}/${file}" "// case\n${content}\n")
    if(verdict STREQUAL "breach")
      list(APPEND expected "${file}: ${content}")
    endif()
  endforeach()
  find_breaches("${tree}" found)
  list(SORT expected)
  list(SORT found)
  file(REMOVE_RECURSE "${tree}")
  if(NOT found STREQUAL expected)
    string(REPLACE ";" "\n  " expected "${expected}")
    string(REPLACE ";" "\n  " found "${found}")
    message(FATAL_ERROR "layer check self-test: expected\n  ${expected}\nbut found\n  ${found}")
  endif()
  message(STATUS "layer check self-test: every planted breach caught, nothing else")
  return()
endif()

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check_layers.cmake")
endif()
find_breaches("${ROOT}" found)
if(found)
  string(REPLACE ";" "\n  " found "${found}")
  message(FATAL_ERROR "a layer includes one above it (frontend -> disc -> support, platform):\n  ${found}")
endif()
message(STATUS "layers: every include points down")
