// The small static page the invitation link and "App updates" open.
export function downloadPage() {
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Palvo</title>
<style>
body { font-family: sans-serif; max-width: 36rem; margin: 3rem auto; padding: 0 1rem; color: #1b1b1b; }
h1 { color: #0a7c66; }
.card { border: 1px solid #ddd; border-radius: 12px; padding: 1rem 1.5rem; margin: 1rem 0; }
</style>
</head>
<body>
<h1>Palvo</h1>
<p>Messages, groups, status updates and calls.</p>
<div class="card">
<h2>Desktop</h2>
<p>Build the desktop program from its source and point it at this server's address.</p>
</div>
<div class="card">
<h2>Phones</h2>
<p>Install Palvo from your phone's app store and enter this server's address in the server settings.</p>
</div>
</body>
</html>
`;
}
