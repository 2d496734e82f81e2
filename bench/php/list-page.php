<?php
// The PHP peer of the customers' list page, for bench_scaling: PHP's
// built-in server (one attachment per worker, kept between requests), the
// statements of the benchmark's anchor (the count where the count file is
// not empty, then the page's rows), every
// thumbnail written once into a cache folder, and a reply of the same size
// as the page's. Set by the benchmark: KX_PHP_DSN, KX_PHP_USER,
// KX_PHP_PASSWORD, KX_PHP_COUNT_SQL and KX_PHP_PAGE_SQL (files holding the
// statements), KX_PHP_CACHE (a folder) and KX_PHP_SIZE (the reply's bytes).
$db = new PDO(getenv('KX_PHP_DSN'), getenv('KX_PHP_USER'), getenv('KX_PHP_PASSWORD'),
              [PDO::ATTR_PERSISTENT => true, PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
$countSql = file_get_contents(getenv('KX_PHP_COUNT_SQL'));
$rows = $db->query(file_get_contents(getenv('KX_PHP_PAGE_SQL')))->fetchAll(PDO::FETCH_ASSOC);
$count = $countSql === '' ? count($rows) : (int)$db->query($countSql)->fetchColumn();
$cache = getenv('KX_PHP_CACHE');
$html = "<!DOCTYPE html><html><head><title>Customers</title></head><body><table><tbody>";
foreach ($rows as $row) {
  $id = reset($row);
  $html .= "<tr><td><a href=\"?fm=2&rec=$id\">edit</a></td>";
  foreach ($row as $name => $value) {
    if (substr(strtolower($name), -5) === 'thumb') {
      $file = "$cache/$id-$name.png";
      if ($value !== null && !file_exists($file)) file_put_contents($file, $value);
      $html .= "<td><img src=\"/cache/$id-$name.png\"></td>";
    } elseif (is_string($value) && strlen($value) > 200) {
      $html .= "<td></td>"; // pictures, files and long texts are not shown
    } else {
      $html .= "<td>" . htmlspecialchars((string)$value) . "</td>";
    }
  }
  $html .= "</tr>";
}
$html .= "</tbody></table><nav>" . ceil($count / 20) . " pages</nav></body></html>";
$size = (int)getenv('KX_PHP_SIZE');
if (strlen($html) < $size) $html .= str_repeat(' ', $size - strlen($html));
header('Content-Type: text/html; charset=utf-8');
echo $html;
