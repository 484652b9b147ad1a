# The fuzz targets: fuzz/<name>_fuzz.cpp, corpus fuzz/corpus/<name>/, saved
# findings fuzz/findings/<name>/. Read by the fuzz tree (fuzz/CMakeLists.txt)
# and by the main tree, which replays them (cmake/FuzzReplay.cmake).
set(PEELMARK_FUZZ_TARGETS
    regexmethod stringbuilder minify entitydecoder
    textdecode settingsstore updatestore languagefile updatereply renderanswer parserwork commandline)
