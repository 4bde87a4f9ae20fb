// Prints the sheet, pane and print settings of sheet 0 as Apache POI's HSSF
// reads them, one "name=value" a line.
import java.io.FileInputStream;
import org.apache.poi.hssf.usermodel.HSSFPrintSetup;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.poifs.filesystem.POIFSFileSystem;
import org.apache.poi.ss.usermodel.Sheet;
import org.apache.poi.ss.util.PaneInformation;

public class SheetSettingsPoi {
  static void put(String name, Object value) { System.out.println(name + "=" + value); }

  static String list(int[] values) {
    StringBuilder b = new StringBuilder();
    for (int v : values) b.append(b.length() == 0 ? "" : ",").append(v);
    return b.toString();
  }

  public static void main(String[] args) throws Exception {
    try (FileInputStream in = new FileInputStream(args[0]);
         HSSFWorkbook book = new HSSFWorkbook(new POIFSFileSystem(in))) {
      HSSFSheet sheet = book.getSheetAt(0);
      put("displayGridlines", sheet.isDisplayGridlines());
      put("displayRowColHeadings", sheet.isDisplayRowColHeadings());
      put("displayZeros", sheet.isDisplayZeros());
      put("displayFormulas", sheet.isDisplayFormulas());
      put("defaultRowHeight", sheet.getDefaultRowHeight());
      put("defaultColumnWidth", sheet.getDefaultColumnWidth());
      put("autobreaks", sheet.getAutobreaks());
      put("fitToPage", sheet.getFitToPage());
      put("rowSumsBelow", sheet.getRowSumsBelow());
      put("rowSumsRight", sheet.getRowSumsRight());
      put("printGridlines", sheet.isPrintGridlines());
      put("printRowColHeadings", sheet.isPrintRowAndColumnHeadings());
      put("horizontallyCenter", sheet.getHorizontallyCenter());
      put("verticallyCenter", sheet.getVerticallyCenter());
      put("marginLeft", sheet.getMargin(Sheet.LeftMargin));
      put("marginTop", sheet.getMargin(Sheet.TopMargin));
      put("headerCenter", sheet.getHeader().getCenter());
      put("footerRight", sheet.getFooter().getRight());
      put("rowBreaks", list(sheet.getRowBreaks()));
      put("columnBreaks", list(sheet.getColumnBreaks()));
      HSSFPrintSetup p = sheet.getPrintSetup();
      put("paperSize", p.getPaperSize());
      put("scale", p.getScale());
      put("pageStart", p.getPageStart());
      put("copies", p.getCopies());
      put("hResolution", p.getHResolution());
      put("headerMargin", p.getHeaderMargin());
      put("footerMargin", p.getFooterMargin());
      put("landscape", p.getLandscape());
      put("leftToRight", p.getLeftToRight());
      put("noColor", p.getNoColor());
      put("draft", p.getDraft());
      put("notes", p.getNotes());
      put("usePage", p.getUsePage());
      PaneInformation pane = sheet.getPaneInformation();
      if (pane == null) return;
      put("paneFrozen", pane.isFreezePane());
      put("paneVerticalSplit", pane.getVerticalSplitPosition());
      put("paneHorizontalSplit", pane.getHorizontalSplitPosition());
      put("paneTopRow", pane.getHorizontalSplitTopRow());
      put("paneLeftColumn", pane.getVerticalSplitLeftColumn());
      put("paneActive", pane.getActivePane());
    }
  }
}
