/* result_list.h -- every result code a host reports by name: the module's,
 * the kernel's and the host's own, each with its value and what went wrong.
 * One code a line, FLICHOST_RESULT(name, value, text): result_names.cpp
 * builds the host's table from it (and checks each value against its enum),
 * and the Python package reads it (flicfilter/errors.py). KRN_ERR_NO_MEMORY
 * is FLT_ERR_NO_MEMORY's value, named once as the module's. */
FLICHOST_RESULT(FLT_SUCCESS, 1, "success")
FLICHOST_RESULT(FLT_ERR_NO_MEMORY, -1, "out of memory")
FLICHOST_RESULT(FLT_ERR_SEEK, -4, "cannot seek in the file")
FLICHOST_RESULT(FLT_ERR_WRITE, -5, "cannot write the file")
FLICHOST_RESULT(FLT_ERR_READ, -7, "the file ends early or cannot be read")
FLICHOST_RESULT(FLT_ERR_NO_FILENAME, -8, "no file name given")
FLICHOST_RESULT(FLT_ERR_FORMAT, -9, "not a FLIC file, or a malformed one")
FLICHOST_RESULT(FLT_ERR_OPEN_READ, -10, "cannot open the file for reading")
FLICHOST_RESULT(FLT_ERR_OPEN, -14, "cannot open the file for reading and writing")
FLICHOST_RESULT(FLT_ERR_BITS_PER_PIXEL, -27, "only 8 bits per pixel can be saved")
FLICHOST_RESULT(FLT_ERR_NO_STAMP, -65, "the file has no postage stamp")
FLICHOST_RESULT(FLT_ERR_NO_FILEDATA, -66, "no per-file data block or host callback given")
FLICHOST_RESULT(FLT_ERR_BAD_PAGE, -67, "no such page")
FLICHOST_RESULT(FLT_ERR_SIZE, -68, "image sizes disagree or are too large")
FLICHOST_RESULT(KRN_ERR_ARGUMENT, -40, "the kernel refused a size or bit depth")
FLICHOST_RESULT(KRN_ERR_ROW, -41, "a row outside the bitmap")
FLICHOST_RESULT(KRN_ERR_STATE, -42, "a bitmap without storage")
FLICHOST_RESULT(HOST_ERR_NO_MODULE, -100, "the filter module is not loaded")
FLICHOST_RESULT(HOST_ERR_BAD_IMAGE, -101, "the image's size and pixel count disagree")
FLICHOST_RESULT(HOST_ERR_ROW, -102, "a row outside the image was asked for")
