// Lists the pictures of workbooks as Apache POI reads them (the workbook's
// picture store, HSSFWorkbook.getAllPictures):
//   PoiPictures FILE...   after "== FILE", one line per picture:
//                         format<TAB>extension<TAB>size<TAB>fnv64 of its bytes;
//                         a book POI refuses prints "!! " and the reason
import java.io.FileInputStream;
import java.util.List;
import org.apache.poi.hssf.usermodel.HSSFPictureData;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.poifs.filesystem.POIFSFileSystem;

public class PoiPictures {
  static long fnv(byte[] d) {
    long h = 0xcbf29ce484222325L;
    for (byte x : d) {
      h ^= (x & 0xff);
      h *= 0x100000001b3L;
    }
    return h;
  }

  public static void main(String[] args) throws Exception {
    StringBuilder out = new StringBuilder();
    for (String f : args) {
      out.append("== ").append(f).append('\n');
      StringBuilder one = new StringBuilder();
      try (FileInputStream in = new FileInputStream(f);
           HSSFWorkbook book = new HSSFWorkbook(new POIFSFileSystem(in))) {
        List<HSSFPictureData> pictures = book.getAllPictures();
        for (HSSFPictureData p : pictures) {
          byte[] data = p.getData();
          one.append(String.format("%d\t%s\t%d\t%016x\n", p.getFormat(), p.suggestFileExtension(),
                                   data.length, fnv(data)));
        }
        out.append(one);
      } catch (Exception e) {
        String reason = (e.getClass().getName() + ": " + e.getMessage()).replace("\n", "\\n");
        out.append("!! ").append(reason).append('\n');
      }
    }
    System.out.write(out.toString().getBytes("UTF-8"));
    System.out.flush();
  }
}
