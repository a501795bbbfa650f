# Writes latest.json for one release: version, notes, date, and the signed setup program of this platform.
import base64, datetime, json, sys
version, notes, url, signature_file = sys.argv[1:]
with open(signature_file, 'rb') as f:
    signature = base64.b64encode(f.read()).decode()
manifest = {
    'version': version,
    'notes': notes,
    'pub_date': datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0).isoformat().replace('+00:00', 'Z'),
    'platforms': {'linux-x86_64-setup': {'url': url, 'signature': signature}},
}
print(json.dumps(manifest, ensure_ascii=False, indent=2))
