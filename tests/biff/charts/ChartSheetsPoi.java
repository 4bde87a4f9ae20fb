// Prints the sheets of each workbook as Apache POI sees them, after "== FILE":
// index<TAB>name<TAB>visible|hidden; a book POI refuses prints "!! message".
import java.io.FileInputStream;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;

public class ChartSheetsPoi {
  public static void main(String[] args) {
    for (String path : args) {
      System.out.println("== " + path);
      try (FileInputStream in = new FileInputStream(path); HSSFWorkbook wb = new HSSFWorkbook(in)) {
        for (int i = 0; i < wb.getNumberOfSheets(); i++) {
          System.out.println(i + "\t" + wb.getSheetName(i) + "\t"
              + (wb.isSheetHidden(i) ? "hidden" : "visible"));
        }
      } catch (Exception e) {
        System.out.println("!! " + e.getClass().getSimpleName() + ": " + e.getMessage());
      }
    }
  }
}
