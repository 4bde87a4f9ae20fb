/* Reads every sheet of an xls file with libfreexl; prints the non-empty cell count. */
#include <freexl.h>
#include <stdio.h>

int main(int argc, char** argv) {
  const void* h = NULL;
  if (argc < 2 || freexl_open(argv[1], &h) != FREEXL_OK) return 1;
  unsigned int sheets = 0;
  freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets);
  long long cells = 0;
  double sum = 0;
  for (unsigned int s = 0; s < sheets; ++s) {
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_select_active_worksheet(h, (unsigned short)s) != FREEXL_OK) return 1;
    freexl_worksheet_dimensions(h, &rows, &cols);
    for (unsigned int r = 0; r < rows; ++r)
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) return 1;
        if (v.type == FREEXL_CELL_NULL) continue;
        ++cells;
        if (v.type == FREEXL_CELL_DOUBLE) sum += v.value.double_value;
      }
  }
  freexl_close(h);
  printf("%lld\n", cells + (sum < 0));
  return 0;
}
