import java.io.*;
import org.apache.poi.poifs.filesystem.*;
import org.apache.poi.hpsf.ClassID;

public class MakeMacroFixture {
  static byte[] bytes(int n, int seed) {
    byte[] b = new byte[n];
    int x = seed * 7919 + 13;
    for (int i = 0; i < n; i++) { x = x * 1103515245 + 12345; b[i] = (byte) (x >>> 16); }
    return b;
  }
  public static void main(String[] args) throws Exception {
    try (POIFSFileSystem fs = new POIFSFileSystem()) {
      DirectoryEntry root = fs.getRoot();
      root.createDocument("Workbook", new ByteArrayInputStream(bytes(6000, 1)));
      root.createDocument("\u0001CompObj", new ByteArrayInputStream(bytes(107, 2)));
      root.createDocument("\u0005SummaryInformation", new ByteArrayInputStream(bytes(200, 3)));
      DirectoryEntry vba = root.createDirectory("_VBA_PROJECT_CUR");
      vba.setStorageClsid(new ClassID("{00020820-0000-0000-C000-000000000046}"));
      vba.createDocument("PROJECT", new ByteArrayInputStream(bytes(450, 4)));
      DirectoryEntry sub = vba.createDirectory("VBA");
      sub.createDocument("dir", new ByteArrayInputStream(bytes(700, 5)));
      sub.createDocument("Module1", new ByteArrayInputStream(bytes(5200, 6)));
      try (FileOutputStream out = new FileOutputStream(args[0])) { fs.writeFilesystem(out); }
    }
  }
}
