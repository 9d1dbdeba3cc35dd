# Writes one public header as it is installed: its includes of the class
# family's own headers ("platform/Errors.h") become includes under the one
# prefix folder (<zynwebdav/platform/Errors.h>), so a program needs a single
# -I for the installed tree. Run as cmake -DSOURCE=... -DTARGET=... -P.
file(READ ${SOURCE} text)
string(REGEX REPLACE "#include \"((platform|xml|webdav)/[^\"]+)\"" "#include <zynwebdav/\\1>" text "${text}")
file(WRITE ${TARGET} "${text}")
