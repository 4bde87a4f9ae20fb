/* Reads every sheet of an xls file with libfreexl; prints the non-empty cell
   count, or libfreexl's error code on stderr (exit 1). */
#include <freexl.h>
#include <stdio.h>

/* Gives back 1 so that main can report a failure and exit in one statement. */
static int fail(const char* what, int rc) {
  fprintf(stderr, "libfreexl: %s failed with error %d%s\n", what, rc,
          rc == FREEXL_INSUFFICIENT_MEMORY ? " (insufficient memory)"
          : rc == FREEXL_CRAFTED_FILE     ? " (crafted file)"
                                          : "");
  return 1;
}

int main(int argc, char** argv) {
  const void* h = NULL;
  /* A missing path exits with 2, apart from the 1 of a library failure. */
  if (argc < 2) return 2;
  int rc = freexl_open(argv[1], &h);
  if (rc != FREEXL_OK) return fail("freexl_open", rc);
  unsigned int sheets = 0;
  freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets);
  long long cells = 0;
  double sum = 0;
  for (unsigned int s = 0; s < sheets; ++s) {
    unsigned int rows = 0;
    unsigned short cols = 0;
    /* The dimension and cell calls below take no sheet argument: they work on the sheet made
       active here. */
    rc = freexl_select_active_worksheet(h, (unsigned short)s);
    if (rc != FREEXL_OK) return fail("freexl_select_active_worksheet", rc);
    freexl_worksheet_dimensions(h, &rows, &cols);
    for (unsigned int r = 0; r < rows; ++r)
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        rc = freexl_get_cell_value(h, r, c, &v);
        if (rc != FREEXL_OK) return fail("freexl_get_cell_value", rc);
        /* The loops walk the whole rows x cols grid, so gaps in it turn up too. */
        if (v.type == FREEXL_CELL_NULL) continue;
        ++cells;
        if (v.type == FREEXL_CELL_DOUBLE) sum += v.value.double_value;
      }
  }
  freexl_close(h);
  /* Printing a result that depends on sum keeps the additions from being optimized away; the
     comparison adds 0 unless sum is negative, then 1. */
  printf("%lld\n", cells + (sum < 0));
  return 0;
}
