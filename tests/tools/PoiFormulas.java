// Prints the formulas of workbooks as Apache POI decodes them.
//   PoiFormulas FILE...   after "== FILE", one line per formula cell:
//                         sheet<TAB>row<TAB>column<TAB>text, or
//                         sheet<TAB>row<TAB>column<TAB>!message when POI cannot decode it;
//                         a book POI cannot open gives "!! message" after its header.
//   PoiFormulas --parse   every formula text of standard input (UTF-8, one a line) as the
//                         hexadecimal bytes of the tokens POI's parser makes for a cell of the
//                         first sheet of a book with the sheets Sheet1 and Sheet2, or !message
//   PoiFormulas --functions   id<TAB>name<TAB>least<TAB>largest argument count of every
//                         built-in function POI knows
import java.io.BufferedReader;
import java.io.FileInputStream;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import org.apache.poi.hssf.model.HSSFFormulaParser;
import org.apache.poi.ss.formula.function.FunctionMetadata;
import org.apache.poi.ss.formula.function.FunctionMetadataRegistry;
import org.apache.poi.ss.formula.ptg.Ptg;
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

  static void parse(StringBuilder out) throws Exception {
    try (HSSFWorkbook book = new HSSFWorkbook();
         BufferedReader in =
             new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8))) {
      book.createSheet("Sheet1");
      book.createSheet("Sheet2");
      String line;
      while ((line = in.readLine()) != null) {
        try {
          Ptg[] ptgs = HSSFFormulaParser.parse(line, book);
          byte[] bytes = new byte[Ptg.getEncodedSize(ptgs)];
          Ptg.serializePtgs(ptgs, bytes, 0);
          for (byte b : bytes) out.append(String.format("%02X", b & 0xFF));
        } catch (RuntimeException e) {
          out.append('!').append(escape(String.valueOf(e.getMessage())));
        }
        out.append('\n');
      }
    }
  }

  static void functions(StringBuilder out) {
    for (int id = 0; id <= 380; id++) {
      FunctionMetadata f;
      try {
        f = FunctionMetadataRegistry.getFunctionByIndex(id);
      } catch (ArrayIndexOutOfBoundsException e) {
        break;  // past the last id POI's table has
      }
      if (f == null) continue;
      out.append(id).append('\t').append(f.getName()).append('\t').append(f.getMinParams())
         .append('\t').append(f.getMaxParams()).append('\n');
    }
  }

  public static void main(String[] args) throws Exception {
    StringBuilder out = new StringBuilder();
    if (args.length == 1 && args[0].equals("--parse")) {
      parse(out);
    } else if (args.length == 1 && args[0].equals("--functions")) {
      functions(out);
    } else {
      for (String path : args) book(path, out);
    }
    System.out.write(out.toString().getBytes("UTF-8"));
    System.out.flush();
  }
}
