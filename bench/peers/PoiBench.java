// read FILE: prints the non-empty cell count. write FILE ROWS [SHEETS [blanks]]:
// writes the standard sheet SHEETS times (Sheet1, Sheet2, ...); with "blanks"
// every even row also ends in two bordered blank cells (columns 10 and 11).
import java.io.FileInputStream;
import java.io.FileOutputStream;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.usermodel.BorderStyle;
import org.apache.poi.ss.usermodel.Cell;
import org.apache.poi.ss.usermodel.CellStyle;
import org.apache.poi.ss.usermodel.CellType;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;

public class PoiBench {
  public static void main(String[] args) throws Exception {
    if (args[0].equals("read")) {
      long cells = 0;
      double sum = 0;
      try (FileInputStream in = new FileInputStream(args[1]); HSSFWorkbook book = new HSSFWorkbook(in)) {
        for (Sheet sheet : book) {
          for (Row row : sheet) {
            for (Cell cell : row) {
              if (cell.getCellType() == CellType.BLANK) continue;
              ++cells;
              if (cell.getCellType() == CellType.NUMERIC) sum += cell.getNumericCellValue();
              else sum += cell.getStringCellValue().length();
            }
          }
        }
      }
      System.out.println(cells + (sum < 0 ? 1 : 0));
    } else {
      int rows = Integer.parseInt(args[2]);
      int sheets = args.length > 3 ? Integer.parseInt(args[3]) : 1;
      boolean blanks = args.length > 4 && args[4].equals("blanks");
      try (HSSFWorkbook book = new HSSFWorkbook()) {
        CellStyle bordered = book.createCellStyle();
        bordered.setBorderBottom(BorderStyle.THIN);
        for (int s = 0; s < sheets; ++s) {
          Sheet sheet = book.createSheet("Sheet" + (s + 1));
          for (int r = 0; r < rows; ++r) {
            Row row = sheet.createRow(r);
            for (int c = 0; c < 10; ++c) {
              Cell cell = row.createCell(c);
              if (c % 2 == 0) cell.setCellValue(r * 0.5 + c);
              else if ((r + c / 2) % 2 == 0) cell.setCellValue("批次" + (r * 10 + c));
              else cell.setCellValue("正常" + c);
            }
            if (blanks && r % 2 == 0) {
              row.createCell(10).setCellStyle(bordered);
              row.createCell(11).setCellStyle(bordered);
            }
          }
        }
        try (FileOutputStream out = new FileOutputStream(args[1])) {
          book.write(out);
        }
      }
      System.out.println((long) rows * 10 * sheets);
    }
  }
}
