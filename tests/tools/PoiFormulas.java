// Prints the formulas of workbooks as Apache POI decodes them.
//   PoiFormulas FILE...   after "== FILE", one line per formula cell:
//                         sheet<TAB>row<TAB>column<TAB>text, or
//                         sheet<TAB>row<TAB>column<TAB>!message when POI cannot decode it;
//                         a book POI cannot open gives "!! message" after its header.
import java.io.FileInputStream;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.poifs.filesystem.POIFSFileSystem;
import org.apache.poi.ss.usermodel.Cell;
import org.apache.poi.ss.usermodel.CellType;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;

public class PoiFormulas {
  static String escape(String s) {
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r");
  }

  static void book(String path, StringBuilder out) {
    out.append("== ").append(path).append('\n');
    try (FileInputStream in = new FileInputStream(path);
         HSSFWorkbook book = new HSSFWorkbook(new POIFSFileSystem(in))) {
      for (int s = 0; s < book.getNumberOfSheets(); s++) {
        Sheet sheet = book.getSheetAt(s);
        for (Row row : sheet) {
          for (Cell cell : row) {
            if (cell.getCellType() != CellType.FORMULA) continue;
            String text;
            try {
              text = escape(cell.getCellFormula());
            } catch (RuntimeException e) {
              text = "!" + escape(String.valueOf(e.getMessage()));
            }
            out.append(escape(sheet.getSheetName())).append('\t').append(cell.getRowIndex())
               .append('\t').append(cell.getColumnIndex()).append('\t').append(text).append('\n');
          }
        }
      }
    } catch (Exception e) {
      out.append("!! ").append(escape(String.valueOf(e))).append('\n');
    }
  }

  public static void main(String[] args) throws Exception {
    StringBuilder out = new StringBuilder();
    for (String path : args) book(path, out);
    System.out.write(out.toString().getBytes("UTF-8"));
    System.out.flush();
  }
}
