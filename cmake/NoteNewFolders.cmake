# Run by a full install before any file is copied: notes in KELVO_INSTALL_RECORD
# every folder of KELVO_INSTALL_FOLDERS (and its parents) that does not exist
# yet, so that `make uninstall` can take out what the install made. Folders
# noted by an earlier install stay noted until the uninstall. An install into
# DESTDIR (a staging tree) is not one `make uninstall` takes back: the install
# manifest names the files without DESTDIR.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(noted)
if(EXISTS "${KELVO_INSTALL_RECORD}")
  file(STRINGS "${KELVO_INSTALL_RECORD}" noted)
endif()
foreach(folder ${KELVO_INSTALL_FOLDERS})
  if(NOT IS_ABSOLUTE "${folder}")
    set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
  endif()
  cmake_path(SET folder NORMALIZE "${folder}")
  string(REGEX REPLACE "/+$" "" folder "${folder}")
  while(NOT EXISTS "${folder}")
    list(APPEND noted "${folder}")
    cmake_path(GET folder PARENT_PATH folder)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES noted)
string(REPLACE ";" "\n" text "${noted}")
file(WRITE "${KELVO_INSTALL_RECORD}" "${text}\n")
