# Writes the manual page PAGE gzipped to OUT, without needing gzip(1).
file(ARCHIVE_CREATE OUTPUT "${OUT}" PATHS "${PAGE}" FORMAT raw COMPRESSION GZip
     COMPRESSION_LEVEL 9)
