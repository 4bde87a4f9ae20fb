// Prints every cell of a workbook as Apache POI's HSSF reads it:
// sheet<TAB>row<TAB>column<TAB>value, one cell a line.
import java.io.FileInputStream;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.poifs.filesystem.POIFSFileSystem;
import org.apache.poi.ss.usermodel.Cell;
import org.apache.poi.ss.usermodel.CellType;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;

public class PoiDump {
  static String escape(String s) {
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r");
  }

  public static void main(String[] args) throws Exception {
    try (FileInputStream in = new FileInputStream(args[0]);
         HSSFWorkbook book = new HSSFWorkbook(new POIFSFileSystem(in))) {
      StringBuilder out = new StringBuilder();
      for (int s = 0; s < book.getNumberOfSheets(); s++) {
        Sheet sheet = book.getSheetAt(s);
        for (Row row : sheet) {
          for (Cell cell : row) {
            CellType type = cell.getCellType();
            if (type == CellType.FORMULA) type = cell.getCachedFormulaResultType();
            String value;
            switch (type) {
              case NUMERIC: value = "n:" + Double.toString(cell.getNumericCellValue()); break;
              case STRING: value = "s:" + cell.getRichStringCellValue().getString(); break;
              case BOOLEAN: value = "b:" + (cell.getBooleanCellValue() ? "1" : "0"); break;
              case ERROR: value = "e:" + cell.getErrorCellValue(); break;
              default: continue;  // blank
            }
            out.append(sheet.getSheetName()).append('\t').append(cell.getRowIndex()).append('\t')
               .append(cell.getColumnIndex()).append('\t').append(escape(value)).append('\n');
          }
        }
      }
      System.out.write(out.toString().getBytes("UTF-8"));
      System.out.flush();
    }
  }
}
