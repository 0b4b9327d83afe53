/* Three references whose titles must reach every page and preview as
   text, never as markup: an HTML script element, a title in double quotes
   and one with "&" and "<". Added only to test trees (make-install
   --test-fixtures), in the root references folder, typed and numbered like
   the sample's journal articles. */
INSERT INTO bib (Ref_type, Ref_type_ID, Authors, Year_pub, Title, Sec_title, Priority, Created_by, Date_created, Folder_ID, Folder, Deleted)
  SELECT DISTINCT 'Journal Article', b.Ref_type_ID, 'Fixture, Escaping', 2020, '<script>alert(1)</script>', 'Journal of Escapes',
         'Normal', 'Sample', CURRENT_DATE, f.Folder_ID, f.Folder, ''
  FROM bib b, folder f WHERE b.Ref_type = 'Journal Article' AND f.Folder = 'References' AND f.Parent = -1;
INSERT INTO bib (Ref_type, Ref_type_ID, Authors, Year_pub, Title, Sec_title, Priority, Created_by, Date_created, Folder_ID, Folder, Deleted)
  SELECT DISTINCT 'Journal Article', b.Ref_type_ID, 'Fixture, Escaping', 2021, '"quoted"', 'Journal of Escapes',
         'Normal', 'Sample', CURRENT_DATE, f.Folder_ID, f.Folder, ''
  FROM bib b, folder f WHERE b.Ref_type = 'Journal Article' AND f.Folder = 'References' AND f.Parent = -1;
INSERT INTO bib (Ref_type, Ref_type_ID, Authors, Year_pub, Title, Sec_title, Priority, Created_by, Date_created, Folder_ID, Folder, Deleted)
  SELECT DISTINCT 'Journal Article', b.Ref_type_ID, 'Fixture, Escaping', 2022, 'a & b < c', 'Journal of Escapes',
         'Normal', 'Sample', CURRENT_DATE, f.Folder_ID, f.Folder, ''
  FROM bib b, folder f WHERE b.Ref_type = 'Journal Article' AND f.Folder = 'References' AND f.Parent = -1;
