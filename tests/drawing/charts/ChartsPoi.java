// Prints the charts of each workbook as Apache POI's HSSFChart reads them,
// after "== FILE": one line per chart (sheet<TAB>chart<TAB>type), then one per
// series (values<TAB>categories<TAB>title); a book POI refuses prints
// "!! message".
import java.io.FileInputStream;
import org.apache.poi.hssf.usermodel.HSSFChart;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.util.CellRangeAddressBase;

public class ChartsPoi {
  static String range(CellRangeAddressBase r) {
    if (r == null) return "";
    return r.getFirstRow() + "," + r.getFirstColumn() + "-" + r.getLastRow() + ","
        + r.getLastColumn();
  }

  public static void main(String[] args) {
    for (String path : args) {
      System.out.println("== " + path);
      try (FileInputStream in = new FileInputStream(path); HSSFWorkbook wb = new HSSFWorkbook(in)) {
        for (int s = 0; s < wb.getNumberOfSheets(); s++) {
          HSSFChart[] charts = HSSFChart.getSheetCharts(wb.getSheetAt(s));
          for (int c = 0; c < charts.length; c++) {
            System.out.println(wb.getSheetName(s) + "\t" + c + "\t" + charts[c].getType());
            for (HSSFChart.HSSFSeries series : charts[c].getSeries()) {
              String title = series.getSeriesTitle();
              System.out.println("  " + range(series.getValuesCellRange()) + "\t"
                  + range(series.getCategoryLabelsCellRange()) + "\t"
                  + (title == null ? "" : title));
            }
          }
        }
      } catch (Exception e) {
        System.out.println("!! " + e.getClass().getSimpleName() + ": " + e.getMessage());
      }
    }
  }
}
