# The version stamp: "<short id> (<12-digit id>, built <UTC time>)", fixed when
# the build is configured. A new commit re-runs the configuration, so the stamp
# follows HEAD. Without git metadata the ids are zeros; SOURCE_DATE_EPOCH, when
# set, fixes the time for reproducible builds.
set(MIREL_COMMIT "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" rev-parse --verify HEAD
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE MIREL_COMMIT
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    RESULT_VARIABLE _mirel_git_result)
  if(NOT _mirel_git_result EQUAL 0)
    set(MIREL_COMMIT "")
  endif()
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" rev-parse --git-dir
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE _mirel_git_dir
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(_mirel_git_dir)
    get_filename_component(_mirel_git_dir "${_mirel_git_dir}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
    foreach(_file HEAD packed-refs)
      if(EXISTS "${_mirel_git_dir}/${_file}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_mirel_git_dir}/${_file}")
      endif()
    endforeach()
    file(READ "${_mirel_git_dir}/HEAD" _mirel_head)
    if(_mirel_head MATCHES "^ref: ([^\n]+)")
      set(_mirel_ref "${_mirel_git_dir}/${CMAKE_MATCH_1}")
      if(EXISTS "${_mirel_ref}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_mirel_ref}")
      endif()
    endif()
  endif()
endif()
if(NOT MIREL_COMMIT MATCHES "^[0-9a-f]+$")
  set(MIREL_COMMIT "0000000000000000000000000000000000000000")
endif()
string(SUBSTRING "${MIREL_COMMIT}" 0 7 _mirel_short)
string(SUBSTRING "${MIREL_COMMIT}" 0 12 _mirel_long)
string(TIMESTAMP _mirel_time "%Y-%m-%dT%H:%M:%S+00:00" UTC)
set(MIREL_VERSION_STAMP "${_mirel_short} (${_mirel_long}, built ${_mirel_time})")
message(STATUS "mirel version stamp: ${MIREL_VERSION_STAMP}")
