// Prints every cell of the first sheet as "row<TAB>col<TAB>S|N<TAB>value",
// strings with their characters as \\uXXXX escapes.
import java.io.FileInputStream;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.usermodel.Cell;
import org.apache.poi.ss.usermodel.CellType;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;

public class PoiDump {
  public static void main(String[] args) throws Exception {
    try (HSSFWorkbook wb = new HSSFWorkbook(new FileInputStream(args[0]))) {
      Sheet sheet = wb.getSheetAt(0);
      System.out.println("sheet\t" + wb.getSheetName(0));
      for (Row row : sheet) {
        for (Cell cell : row) {
          StringBuilder sb = new StringBuilder();
          sb.append(cell.getRowIndex()).append('\t').append(cell.getColumnIndex()).append('\t');
          if (cell.getCellType() == CellType.STRING) {
            sb.append("S\t");
            for (char c : cell.getStringCellValue().toCharArray()) {
              sb.append(String.format("\\u%04x", (int) c));
            }
          } else {
            sb.append("N\t").append(Double.toString(cell.getNumericCellValue()));
          }
          System.out.println(sb);
        }
      }
    }
  }
}
