/* flt_result.h -- the result codes every layer of the module returns and
 * the entry points hand to the host: 1 for success, negative for failure. */
#ifndef FLICFILTER_FLT_RESULT_H
#define FLICFILTER_FLT_RESULT_H

enum {
    FLT_SUCCESS = 1,
    FLT_ERR_NO_MEMORY = -1,
    FLT_ERR_SEEK = -4,
    FLT_ERR_WRITE = -5,
    FLT_ERR_READ = -7,
    FLT_ERR_NO_FILENAME = -8,
    FLT_ERR_FORMAT = -9,
    FLT_ERR_OPEN_READ = -10,
    FLT_ERR_OPEN = -14,
    FLT_ERR_BITS_PER_PIXEL = -27,
    FLT_ERR_NO_STAMP = -65,
    /* Codes of this implementation for the cases the contract leaves open. */
    FLT_ERR_NO_FILEDATA = -66,  /* fltLoad without an FltFileData block or row callback,
                                   fltSave without one of its callbacks */
    FLT_ERR_BAD_PAGE = -67,     /* a page that names no frame (delete below 1, empty file) */
    FLT_ERR_SIZE = -68          /* page bitmap and request bitmap disagree, or a size too large */
};

#endif /* FLICFILTER_FLT_RESULT_H */
