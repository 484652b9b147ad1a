# Finds QScintilla for Qt 6, which ships neither a CMake package nor a
# pkg-config file, and wraps it in the imported target QScintilla::QScintilla.
# Distributions put its headers in a qt6 folder, Debian's under the
# architecture's include folder; find_path searches that folder itself.
find_library(QSCINTILLA_LIBRARY NAMES qscintilla2_qt6)
find_path(QSCINTILLA_INCLUDE_DIR Qsci/qsciscintilla.h PATH_SUFFIXES qt6)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(QScintilla REQUIRED_VARS QSCINTILLA_LIBRARY QSCINTILLA_INCLUDE_DIR)

if(QScintilla_FOUND AND NOT TARGET QScintilla::QScintilla)
  add_library(QScintilla::QScintilla UNKNOWN IMPORTED)
  # Its headers include Qt Widgets'.
  set_target_properties(QScintilla::QScintilla PROPERTIES
      IMPORTED_LOCATION "${QSCINTILLA_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${QSCINTILLA_INCLUDE_DIR}"
      INTERFACE_LINK_LIBRARIES Qt6::Widgets)
endif()
mark_as_advanced(QSCINTILLA_LIBRARY QSCINTILLA_INCLUDE_DIR)
