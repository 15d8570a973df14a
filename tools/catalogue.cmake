# catalogue.cmake - the README's catalogue and per-program pictures, made
# from programs.txt.
#   cmake -DMODE=write -P tools/catalogue.cmake   rewrites the marked blocks
#                                                 of README.md (./demo
#                                                 screenshots runs it)
#   cmake -DMODE=check -P tools/catalogue.cmake   fails when README.md or the
#                                                 pictures under docs/ do not
#                                                 follow programs.txt
# The blocks sit between marker lines that README.md keeps by hand: one
# catalogue under "The programs", one block of pictures in each window
# program's section (### or #### NAME).

cmake_minimum_required(VERSION 3.18)
get_filename_component(top "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include("${top}/cmake/programs.cmake")
demo_read_programs("${top}/programs.txt")

# Width of a picture in a program's section, in pixels (the previews are
# made this wide).
set(section_width 320)

set(catalogue_begin "<!-- catalogue: ./demo screenshots writes it from programs.txt -->")
set(catalogue_end "<!-- end of catalogue -->")
set(pictures_end "<!-- end of pictures -->")
function(pictures_begin name out)
  set(${out} "<!-- pictures of ${name}: ./demo screenshots writes them from programs.txt -->" PARENT_SCOPE)
endfunction()

#------------------------------------------------------------------------------
# What the blocks hold
#------------------------------------------------------------------------------

# The catalogue: one row per program, in the list's order; a window
# program's row shows the thumbnail of its first picture, and beside it
# those of its pictures under Wine, each linked to the full picture.
set(catalogue "| | program | folder | kind | what it shows |\n|---|---|---|---|---|\n")
foreach(name IN LISTS DEMO_PROGRAMS)
  set(folder "${DEMO_PROGRAM_${name}_FOLDER}")
  set(thumbnail "")
  if(DEMO_PROGRAM_${name}_PICTURES)
    list(GET DEMO_PROGRAM_${name}_PICTURES 0 first)
    set(thumbnail "[![${name}](docs/thumbnails/${first}.png)](docs/screenshots/${first}.png)")
    foreach(picture IN LISTS DEMO_PROGRAM_${name}_PICTURES)
      if(NOT "${DEMO_PICTURE_${picture}_WINE}" STREQUAL "")
        string(APPEND thumbnail " [![${DEMO_PICTURE_${picture}_CAPTION}](docs/thumbnails/${picture}.png)]"
                                "(docs/screenshots/${picture}.png)")
      endif()
    endforeach()
  endif()
  set(motion "")
  foreach(picture IN LISTS DEMO_PROGRAM_${name}_PICTURES)
    if(NOT DEMO_PICTURE_${picture}_PREVIEW STREQUAL "" AND motion STREQUAL "")
      set(motion " · [see it move](#${name})")
    endif()
  endforeach()
  string(APPEND catalogue "| ${thumbnail} | [`${name}`](#${name}) | [`${folder}/`](${folder}/) "
                          "| ${DEMO_PROGRAM_${name}_KIND} | ${DEMO_PROGRAM_${name}_WHAT}${motion} |\n")
endforeach()

# A program's pictures: the animated preview where there is one, else the
# picture itself, each linked to the full picture; where some are under
# Wine, a line below says what each shows.
function(section_pictures name out)
  set(body "")
  set(captions "")
  set(under_wine FALSE)
  foreach(picture IN LISTS DEMO_PROGRAM_${name}_PICTURES)
    list(APPEND captions "${DEMO_PICTURE_${picture}_CAPTION}")
    if(NOT "${DEMO_PICTURE_${picture}_WINE}" STREQUAL "")
      set(under_wine TRUE)
    endif()
    set(shown "docs/screenshots/${picture}.png")
    if(NOT DEMO_PICTURE_${picture}_PREVIEW STREQUAL "")
      set(shown "docs/previews/${picture}.webp")
    endif()
    string(APPEND body "<a href=\"docs/screenshots/${picture}.png\"><img src=\"${shown}\" "
                       "width=\"${section_width}\" alt=\"${DEMO_PICTURE_${picture}_CAPTION}\" "
                       "title=\"${DEMO_PICTURE_${picture}_CAPTION}\"></a>\n")
  endforeach()
  if(under_wine)
    list(JOIN captions "* · *" captions)
    string(APPEND body "\nFrom the left: *${captions}*\n")
  endif()
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

#------------------------------------------------------------------------------
# Rewriting the README's text
#------------------------------------------------------------------------------

set(problems "")

# Puts body between the begin marker line and the next end marker of text.
function(replace_block text_var begin end body)
  set(text "${${text_var}}")
  string(FIND "${text}" "${begin}\n" from)
  if(from EQUAL -1)
    set(problems "${problems}\n  README.md has no line \"${begin}\"" PARENT_SCOPE)
    return()
  endif()
  string(LENGTH "${begin}\n" begin_length)
  math(EXPR body_from "${from} + ${begin_length}")
  string(SUBSTRING "${text}" ${body_from} -1 rest)
  string(FIND "${rest}" "${end}" to)
  if(to EQUAL -1)
    set(problems "${problems}\n  README.md has no \"${end}\" after \"${begin}\"" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${text}" 0 ${body_from} head)
  string(SUBSTRING "${rest}" ${to} -1 tail)
  set(${text_var} "${head}${body}${tail}" PARENT_SCOPE)
endfunction()

file(READ "${top}/README.md" readme)
set(written "${readme}")
replace_block(written "${catalogue_begin}" "${catalogue_end}" "${catalogue}")
foreach(name IN LISTS DEMO_PROGRAMS)
  if(NOT readme MATCHES "\n####? ${name}\n")
    string(APPEND problems "\n  README.md has no section \"### ${name}\" (or \"#### ${name}\")")
  endif()
  if(DEMO_PROGRAM_${name}_PICTURES)
    pictures_begin(${name} begin)
    section_pictures(${name} body)
    replace_block(written "${begin}" "${pictures_end}" "${body}")
  endif()
endforeach()

# Blocks of programs the list does not hold (any more).
string(REGEX MATCHALL "<!-- pictures of [^:]*:" blocks "${readme}")
foreach(block IN LISTS blocks)
  string(REGEX REPLACE "<!-- pictures of ([^:]*):" "\\1" name "${block}")
  if(NOT name IN_LIST DEMO_PROGRAMS OR NOT DEMO_PROGRAM_${name}_PICTURES)
    string(APPEND problems "\n  README.md has pictures of ${name}, which programs.txt gives none")
  endif()
endforeach()

#------------------------------------------------------------------------------
# The pictures under docs/
#------------------------------------------------------------------------------

set(expected "")
foreach(picture IN LISTS DEMO_PICTURES)
  list(APPEND expected "screenshots/${picture}.png" "thumbnails/${picture}.png")
  if(NOT DEMO_PICTURE_${picture}_PREVIEW STREQUAL "")
    list(APPEND expected "previews/${picture}.webp")
  endif()
endforeach()
file(GLOB present RELATIVE "${top}/docs" "${top}/docs/screenshots/*" "${top}/docs/thumbnails/*" "${top}/docs/previews/*")

#------------------------------------------------------------------------------
# Doing it
#------------------------------------------------------------------------------

if(MODE STREQUAL "write")
  if(problems)
    message(FATAL_ERROR "README.md cannot follow programs.txt:${problems}")
  endif()
  if(NOT written STREQUAL readme)
    file(WRITE "${top}/README.md" "${written}")
    message(STATUS "README.md: catalogue and pictures rewritten")
  endif()
elseif(MODE STREQUAL "check")
  if(NOT written STREQUAL readme)
    string(APPEND problems "\n  README.md's catalogue or pictures differ from programs.txt (./demo screenshots rewrites them)")
  endif()
  foreach(file IN LISTS expected)
    if(NOT file IN_LIST present)
      string(APPEND problems "\n  docs/${file} is missing (./demo screenshots makes it)")
    endif()
  endforeach()
  foreach(file IN LISTS present)
    if(NOT file IN_LIST expected)
      string(APPEND problems "\n  docs/${file} is no picture of programs.txt")
    endif()
  endforeach()
  if(problems)
    message(FATAL_ERROR "The catalogue does not follow programs.txt:${problems}")
  endif()
  message(STATUS "README.md and docs/ follow programs.txt")
else()
  message(FATAL_ERROR "usage: cmake -DMODE=write|check -P tools/catalogue.cmake")
endif()
