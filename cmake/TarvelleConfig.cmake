# find_package(Tarvelle): the installer tool trsfx-pack as the imported
# program Tarvelle::trsfx-pack, and tarvelle_add_installer(), which adds a
# target writing an installer from a staged directory tree.
#
#   tarvelle_add_installer(NAME target DIRECTORY dir RUN program
#     [STAGE] [DEPENDS target...] [OUTPUT file]
#     [TITLE text] [PROMPT text] [LOGO file.png] [SIGN key]
#     [SET key=value...] [OPTIONS trsfx-pack-option...])
#
# DIRECTORY is packed as it is when the target is built; with STAGE the
# target first empties it and installs this project into it
# (cmake --install with DIRECTORY as prefix) after building the DEPENDS
# targets. RUN is the program, relative to DIRECTORY, the installer
# starts. OUTPUT defaults to NAME.run in the current binary directory.
# TITLE, PROMPT, LOGO, SIGN and SET are trsfx-pack create's --title,
# --prompt, --logo, --sign and --set; OPTIONS are passed on as they are.
# Relative paths are taken from the current source directory, except
# DIRECTORY and OUTPUT (binary directory).
cmake_minimum_required(VERSION 3.18)

# This file lives in <prefix>/lib/cmake/Tarvelle.
get_filename_component(_tarvelle_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT EXISTS "${_tarvelle_prefix}/bin/trsfx-pack")
  set(Tarvelle_FOUND FALSE)
  set(Tarvelle_NOT_FOUND_MESSAGE "trsfx-pack is missing from ${_tarvelle_prefix}/bin")
  return()
endif()
if(NOT TARGET Tarvelle::trsfx-pack)
  add_executable(Tarvelle::trsfx-pack IMPORTED)
  set_target_properties(Tarvelle::trsfx-pack PROPERTIES
    IMPORTED_LOCATION "${_tarvelle_prefix}/bin/trsfx-pack")
endif()

function(tarvelle_add_installer)
  cmake_parse_arguments(PARSE_ARGV 0 arg "STAGE"
    "NAME;DIRECTORY;RUN;OUTPUT;TITLE;PROMPT;LOGO;SIGN" "DEPENDS;SET;OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvelle_add_installer: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required NAME DIRECTORY RUN)
    if(NOT arg_${required})
      message(FATAL_ERROR "tarvelle_add_installer: ${required} is required")
    endif()
  endforeach()
  get_filename_component(dir "${arg_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  if(NOT arg_OUTPUT)
    set(arg_OUTPUT "${arg_NAME}.run")
  endif()
  get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")

  set(create Tarvelle::trsfx-pack create --force -o "${output}" "${dir}" --run "${arg_RUN}")
  foreach(pair TITLE:--title PROMPT:--prompt)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 key)
    list(GET pair 1 option)
    if(DEFINED arg_${key})
      list(APPEND create ${option} "${arg_${key}}")
    endif()
  endforeach()
  foreach(pair LOGO:--logo SIGN:--sign)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 key)
    list(GET pair 1 option)
    if(DEFINED arg_${key})
      get_filename_component(file "${arg_${key}}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      list(APPEND create ${option} "${file}")
    endif()
  endforeach()
  foreach(kv IN LISTS arg_SET)
    list(APPEND create --set "${kv}")
  endforeach()
  list(APPEND create ${arg_OPTIONS})

  set(stage "")
  if(arg_STAGE)
    # A fresh tree each time: files the project no longer installs must not
    # stay in the installer. DESTDIR would move the install elsewhere.
    set(stage
      COMMAND "${CMAKE_COMMAND}" -E rm -rf "${dir}"
      COMMAND "${CMAKE_COMMAND}" -E env --unset=DESTDIR
        "${CMAKE_COMMAND}" --install "${CMAKE_BINARY_DIR}" --prefix "${dir}"
        "$<$<BOOL:$<CONFIG>>:--config$<SEMICOLON>$<CONFIG>>")
  endif()
  # No file outputs are declared: the tree's contents are not known to
  # the build, so the installer is written on every build of the target.
  add_custom_target(${arg_NAME}
    ${stage}
    COMMAND ${create}
    COMMENT "Writing the installer ${output}"
    VERBATIM COMMAND_EXPAND_LISTS)
  if(arg_DEPENDS)
    add_dependencies(${arg_NAME} ${arg_DEPENDS})
  endif()
endfunction()
