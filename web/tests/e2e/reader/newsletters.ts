// Newsletters and transactional mail built the way the common published
// templates are built: a style sheet in the head (wrapped in comment marks,
// as many are) with media queries for phones, nested tables of fixed and fluid
// width, a body with a background colour and its own inline style, columns
// that stack, table buttons, hidden preheaders, Outlook's conditional
// comments and a template's own tags. Pictures are inline parts and data
// addresses, so that nothing remote is involved.
import { readFileSync } from 'node:fs';
import type { DeliveredAttachment } from './helpers';
import { pngOfSize } from './helpers';

export interface Newsletter {
  name: string;
  html: string;
  attachments: DeliveredAttachment[];
  /** Whether the template makes its document as tall as the window (`html, body { height: 100% }`). */
  fullHeight: boolean;
}

const part = (contentId: string, width: number, height: number): DeliveredAttachment => ({
  filename: `${contentId.split('@')[0]}.png`,
  contentType: 'image/png',
  data: pngOfSize(width, height),
  inline: true,
  contentId,
});

const dataPng = (width: number, height: number) => `data:image/png;base64,${pngOfSize(width, height)}`;

const LOREM =
  'Lorem ipsum dolor sit amet, consectetur adipiscing elit. Integer posuere erat a ante venenatis dapibus posuere velit aliquet. ' +
  'Donec ullamcorper nulla non metus auctor fringilla.';

const responsive: Newsletter = {
  name: 'Responsive newsletter',
  fullHeight: false,
  attachments: [part('hero@spring.test', 600, 200)],
  html: `<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">
<html xmlns="http://www.w3.org/1999/xhtml"><head>
<meta http-equiv="Content-Type" content="text/html; charset=UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>Spring news</title>
<style type="text/css">
<!--
  body { margin: 0; padding: 0; }
  table { border-collapse: collapse; }
  .wrapper { width: 100%; table-layout: fixed; }
  .main { width: 600px; max-width: 600px; margin: 0 auto; background: #ffffff; font-family: Arial, sans-serif; color: #222222; }
  .column { width: 50%; vertical-align: top; }
  .button a { background: #e4572e; color: #ffffff; padding: 12px 24px; border-radius: 4px; text-decoration: none; display: inline-block; }
  h1 { font-size: 28px; margin: 0 0 12px; }
  h2 { font-size: 18px; margin: 12px 0 6px; }
  @media screen and (max-width: 600px) {
    .main { width: 100% !important; }
    .column { display: block !important; width: 100% !important; }
    h1 { font-size: 22px !important; }
  }
-->
</style></head>
<body bgcolor="#eef2f5" style="margin:0;padding:0;background-color:#eef2f5;">
<div style="display:none;max-height:0;overflow:hidden;">The preheader a mail program shows in the list</div>
<table class="wrapper" width="100%" cellpadding="0" cellspacing="0" role="presentation"><tr><td align="center" style="padding:24px 0">
 <table class="main" width="600" cellpadding="0" cellspacing="0" role="presentation">
  <tr><td style="padding:0"><img src="cid:hero@spring.test" width="600" height="200" alt="Spring" style="display:block;width:100%;max-width:600px;height:auto;border:0"></td></tr>
  <tr><td style="padding:24px 32px"><h1>Spring is here</h1><p style="line-height:22px;margin:0 0 16px">${LOREM}</p>
   <table class="button" cellpadding="0" cellspacing="0" role="presentation"><tr><td><a href="https://shop.example/spring" target="_blank">Shop the collection</a></td></tr></table></td></tr>
  <tr><td style="padding:0 16px 24px"><table width="100%" cellpadding="0" cellspacing="0" role="presentation"><tr>
   <td class="column" style="padding:8px"><img src="${dataPng(268, 150)}" width="268" alt="" style="display:block;width:100%;height:auto"><h2>New arrivals</h2><p style="margin:0;line-height:20px">${LOREM}</p></td>
   <td class="column" style="padding:8px"><img src="${dataPng(268, 150)}" width="268" alt="" style="display:block;width:100%;height:auto"><h2>Last chance</h2><p style="margin:0;line-height:20px">${LOREM}</p></td>
  </tr></table></td></tr>
  <tr><td bgcolor="#1f2933" align="center" style="padding:24px 32px;color:#cbd2d9;font-size:12px;line-height:18px">You receive this because you signed up.<br><a href="https://shop.example/unsubscribe" style="color:#ffffff">Unsubscribe</a></td></tr>
 </table></td></tr></table>
</body></html>`,
};

const fluid: Newsletter = {
  name: 'Fluid hybrid newsletter',
  fullHeight: true,
  attachments: [part('logo@fluid.test', 200, 50), part('hero@fluid.test', 600, 300)],
  html: `<!DOCTYPE html>
<html lang="en" xmlns="http://www.w3.org/1999/xhtml" xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office">
<head><meta charset="utf-8"><meta name="viewport" content="width=device-width"><meta name="x-apple-disable-message-reformatting">
<title>Fluid</title>
<!--[if mso]><style>* { font-family: sans-serif !important; }</style><![endif]-->
<style>
  html, body { margin: 0 auto !important; padding: 0 !important; height: 100% !important; width: 100% !important; }
  * { -ms-text-size-adjust: 100%; -webkit-text-size-adjust: 100%; }
  div[style*="margin: 16px 0"] { margin: 0 !important; }
  table, td { mso-table-lspace: 0pt !important; mso-table-rspace: 0pt !important; }
  table { border-spacing: 0 !important; border-collapse: collapse !important; table-layout: fixed !important; margin: 0 auto !important; }
  img { -ms-interpolation-mode: bicubic; }
  .stack-column { display: inline-block; width: 100%; max-width: 290px; vertical-align: top; }
  @media screen and (max-width: 600px) {
    .stack-column { max-width: 100% !important; display: block !important; }
  }
</style></head>
<body width="100%" style="margin: 0; padding: 0 !important; mso-line-height-rule: exactly; background-color: #222222;">
<center role="article" aria-roledescription="email" lang="en" style="width: 100%; background-color: #222222;">
<!--[if mso | IE]><table role="presentation" border="0" cellpadding="0" cellspacing="0" width="100%" style="background-color: #222222;"><tr><td><![endif]-->
<div style="max-width: 600px; margin: 0 auto;" class="email-container">
 <!--[if mso]><table align="center" role="presentation" cellspacing="0" cellpadding="0" border="0" width="600"><tr><td><![endif]-->
 <table align="center" role="presentation" cellspacing="0" cellpadding="0" border="0" width="100%" style="margin: auto;">
  <tr><td style="padding: 20px 0; text-align: center"><img src="cid:logo@fluid.test" width="200" height="50" alt="alt_text" border="0" style="height: auto; background: #dddddd; font-family: sans-serif; font-size: 15px; line-height: 15px; color: #555555;"></td></tr>
  <tr><td style="background-color: #ffffff;"><img src="cid:hero@fluid.test" width="600" height="300" alt="" border="0" style="width: 100%; max-width: 600px; height: auto; background: #dddddd; margin: auto; display: block;"></td></tr>
  <tr><td style="background-color: #ffffff; padding: 20px; font-family: sans-serif; font-size: 15px; line-height: 20px; color: #555555;">
   <h1 style="margin: 0 0 10px 0; font-family: sans-serif; font-size: 25px; line-height: 30px; color: #333333; font-weight: normal;">Praesent laoreet malesuada cursus.</h1>
   <p style="margin: 0;">${LOREM}</p></td></tr>
  <tr><td style="background-color: #ffffff; padding: 0 10px 20px" align="center">
   <div class="stack-column"><table role="presentation" cellspacing="0" cellpadding="0" border="0" width="100%"><tr><td style="padding: 10px;"><img src="${dataPng(270, 160)}" width="270" height="160" alt="" style="width: 100%; max-width: 270px; height: auto; display: block;"></td></tr><tr><td style="font-family: sans-serif; font-size: 15px; line-height: 20px; color: #555555; padding: 0 10px 10px; text-align: left;">${LOREM}</td></tr></table></div><!--[if mso]></td><td valign="top" width="290"><![endif]--><div class="stack-column"><table role="presentation" cellspacing="0" cellpadding="0" border="0" width="100%"><tr><td style="padding: 10px;"><img src="${dataPng(270, 160)}" width="270" height="160" alt="" style="width: 100%; max-width: 270px; height: auto; display: block;"></td></tr><tr><td style="font-family: sans-serif; font-size: 15px; line-height: 20px; color: #555555; padding: 0 10px 10px; text-align: left;">${LOREM}</td></tr></table></div>
  </td></tr>
 </table>
 <table align="center" role="presentation" cellspacing="0" cellpadding="0" border="0" width="100%" style="margin: auto;">
  <tr><td style="padding: 20px; font-family: sans-serif; font-size: 12px; line-height: 15px; text-align: center; color: #888888;">Company Name<br><span class="unstyle-auto-detected-links">123 Fake Street, SpringField, OR, 97477 US<br>(123) 456-7890</span><br><br><unsubscribe style="color: #888888; text-decoration: underline;">unsubscribe</unsubscribe></td></tr>
 </table>
 <!--[if mso]></td></tr></table><![endif]-->
</div>
<!--[if mso | IE]></td></tr></table><![endif]-->
</center></body></html>`,
};

const transactional: Newsletter = {
  name: 'Inlined transactional mail',
  fullHeight: true,
  attachments: [],
  html: `<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">
<html xmlns="http://www.w3.org/1999/xhtml"><head>
<meta name="viewport" content="width=device-width, initial-scale=1.0"><meta name="x-apple-disable-message-reformatting">
<meta name="color-scheme" content="light dark"><meta name="supported-color-schemes" content="light dark">
<title>Welcome, Alex</title>
<style type="text/css" rel="stylesheet" media="all">
  body { width: 100% !important; height: 100%; margin: 0; -webkit-text-size-adjust: none; }
  a { color: #3869D4; }
  a img { border: none; }
  td { word-break: break-word; }
  .preheader { display: none !important; visibility: hidden; mso-hide: all; font-size: 1px; line-height: 1px; max-height: 0; max-width: 0; opacity: 0; overflow: hidden; }
  @media only screen and (max-width: 600px) {
    .email-body_inner, .email-footer { width: 100% !important; }
  }
  @media only screen and (max-width: 500px) {
    .button { width: 100% !important; text-align: center !important; }
  }
</style></head>
<body style="width: 100% !important; height: 100%; margin: 0; -webkit-text-size-adjust: none; background-color: #F2F4F6; color: #51545E;" bgcolor="#F2F4F6" text="#51545E">
<span class="preheader">Thanks for trying out the product. We've pulled together some information to get you started.</span>
<table class="email-wrapper" width="100%" cellpadding="0" cellspacing="0" role="presentation" style="width: 100%; margin: 0; padding: 0; background-color: #F2F4F6;" bgcolor="#F2F4F6">
 <tr><td align="center" style="word-break: break-word; font-family: Helvetica, Arial, sans-serif; font-size: 16px;">
  <table class="email-content" width="100%" cellpadding="0" cellspacing="0" role="presentation" style="width: 100%; margin: 0; padding: 0;">
   <tr><td class="email-masthead" style="word-break: break-word; font-family: Helvetica, Arial, sans-serif; font-size: 16px; padding: 25px 0; text-align: center;" align="center">
    <a href="https://product.example" class="email-masthead_name" style="color: #A8AAAF; font-size: 16px; font-weight: bold; text-decoration: none; text-shadow: 0 1px 0 white;">Product Name</a></td></tr>
   <tr><td class="email-body" width="570" cellpadding="0" cellspacing="0" style="word-break: break-word; margin: 0; padding: 0; font-family: Helvetica, Arial, sans-serif; font-size: 16px; width: 100%; background-color: #FFFFFF;" bgcolor="#FFFFFF">
    <table class="email-body_inner" align="center" width="570" cellpadding="0" cellspacing="0" role="presentation" style="width: 570px; margin: 0 auto; padding: 0; background-color: #FFFFFF;" bgcolor="#FFFFFF">
     <tr><td class="content-cell" style="word-break: break-word; font-family: Helvetica, Arial, sans-serif; font-size: 16px; padding: 45px;">
      <h1 style="margin-top: 0; color: #333333; font-size: 22px; font-weight: bold; text-align: left;">Welcome, Alex!</h1>
      <p style="font-size: 16px; line-height: 1.625; color: #51545E; margin: .4em 0 1.1875em;">Thanks for trying Product Name. We're thrilled to have you on board. To get the most out of it, do this primary next step:</p>
      <table class="body-action" align="center" width="100%" cellpadding="0" cellspacing="0" role="presentation" style="width: 100%; margin: 30px auto; padding: 0; text-align: center;">
       <tr><td align="center" style="word-break: break-word; font-family: Helvetica, Arial, sans-serif; font-size: 16px;">
        <table width="100%" border="0" cellspacing="0" cellpadding="0" role="presentation"><tr><td align="center" style="word-break: break-word; font-family: Helvetica, Arial, sans-serif; font-size: 16px;">
         <a href="https://product.example/start" class="button button--green" target="_blank" style="color: #FFF; background-color: #22BC66; border-top: 10px solid #22BC66; border-right: 18px solid #22BC66; border-bottom: 10px solid #22BC66; border-left: 18px solid #22BC66; display: inline-block; text-decoration: none; border-radius: 3px; box-shadow: 0 2px 3px rgba(0, 0, 0, 0.16); -webkit-text-size-adjust: none; box-sizing: border-box;">Do this next</a>
        </td></tr></table></td></tr></table>
      <table class="attributes" width="100%" cellpadding="0" cellspacing="0" role="presentation" style="margin: 0 0 21px;">
       <tr><td class="attributes_content" style="word-break: break-word; font-family: Helvetica, Arial, sans-serif; font-size: 16px; background-color: #F4F4F7; padding: 16px;" bgcolor="#F4F4F7">
        <table width="100%" cellpadding="0" cellspacing="0" role="presentation">
         <tr><td class="attributes_item" style="word-break: break-word; font-family: Helvetica, Arial, sans-serif; font-size: 16px; padding: 0;"><span><strong>Login page:</strong> <a href="https://product.example/login">product.example/login</a></span></td></tr>
         <tr><td class="attributes_item" style="word-break: break-word; font-family: Helvetica, Arial, sans-serif; font-size: 16px; padding: 0;"><span><strong>Username:</strong> alex</span></td></tr>
        </table></td></tr></table>
      <p style="font-size: 16px; line-height: 1.625; color: #51545E; margin: .4em 0 1.1875em;">Thanks,<br>The Product Name team</p>
     </td></tr></table></td></tr>
   <tr><td style="word-break: break-word; font-family: Helvetica, Arial, sans-serif; font-size: 16px;">
    <table class="email-footer" align="center" width="570" cellpadding="0" cellspacing="0" role="presentation" style="width: 570px; margin: 0 auto; padding: 0; text-align: center;">
     <tr><td class="content-cell" align="center" style="word-break: break-word; font-family: Helvetica, Arial, sans-serif; font-size: 16px; padding: 45px;">
      <p class="sub align-center" style="font-size: 13px; line-height: 1.625; text-align: center; color: #A8AAAF; margin: .4em 0 1.1875em;">© 2026 Product Name. All rights reserved.<br>1234 Street Rd., Suite 1234</p>
     </td></tr></table></td></tr>
  </table></td></tr></table>
</body></html>`,
};

// An old-school template laid out with spacer and rule pictures of one pixel,
// with class names of its own that a reader might also use, and a quote with a
// look of its own.
const classic: Newsletter = {
  name: 'Classic spacer newsletter',
  fullHeight: false,
  attachments: [part('spacer@classic.test', 1, 1), part('rule@classic.test', 1, 1), part('photo@classic.test', 240, 160)],
  html: `<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">
<html><head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"><title>Club letter</title>
<style type="text/css">
  body { margin: 0; padding: 0; }
  .card { border: 1px solid #c9d1da; background-color: #ffffff; box-shadow: 0 1px 4px rgba(0, 0, 0, 0.2); }
  .plain { font-family: Georgia, "Times New Roman", serif; font-size: 15px; line-height: 22px; color: #444444; white-space: normal; }
  .quote { margin: 0; }
</style></head>
<body bgcolor="#f1efe9" leftmargin="0" topmargin="0" marginwidth="0" marginheight="0">
<table width="100%" bgcolor="#f1efe9" cellpadding="0" cellspacing="0" border="0"><tr><td align="center">
 <img src="cid:spacer@classic.test" width="1" height="24" alt="" border="0" style="display:block">
 <table class="card" width="560" cellpadding="0" cellspacing="0" border="0">
  <tr><td style="padding:20px;font-family:Verdana,Arial,sans-serif;font-size:13px;line-height:19px;color:#333333">
   <h1 style="font-family:Verdana,Arial,sans-serif;font-size:22px;line-height:28px;margin:0;color:#7a2e1d">The club letter, June</h1>
   <img src="cid:spacer@classic.test" width="1" height="12" alt="" border="0" style="display:block">
   <img src="cid:rule@classic.test" width="520" height="1" alt="" border="0" style="display:block">
   <img src="cid:spacer@classic.test" width="1" height="12" alt="" border="0" style="display:block">
   <table width="520" cellpadding="0" cellspacing="0" border="0"><tr>
    <td width="240" valign="top"><img src="cid:photo@classic.test" width="240" height="160" alt="The new boat house" border="0" style="display:block"></td>
    <td width="20"><img src="cid:spacer@classic.test" width="20" height="1" alt="" border="0" style="display:block"></td>
    <td width="260" valign="top" class="plain">    The boat house is finished,
     and the first races of the summer are on the board by the door.</td>
   </tr></table>
   <img src="cid:spacer@classic.test" width="1" height="16" alt="" border="0" style="display:block">
   <blockquote class="quote" style="border-left:4px solid #7a2e1d;padding:4px 0 4px 12px;color:#7a2e1d;font-style:italic">Best season we have had in years. See you on the water.</blockquote>
   <img src="cid:spacer@classic.test" width="1" height="16" alt="" border="0" style="display:block">
   <blockquote style="margin:0;font-weight:bold">Races start at nine.</blockquote>
   <p style="margin:16px 0 0"><a href="https://club.example/calendar" style="color:#7a2e1d">The whole calendar</a></p>
  </td></tr>
 </table>
 <img src="cid:spacer@classic.test" width="1" height="24" alt="" border="0" style="display:block">
</td></tr></table>
</body></html>`,
};

// What a newsletter framework writes: a letter made with MJML (the source and
// the output of mjml 5.4 beside this file), whose own style sheet names a
// `.card` and a `.plain` of its own.
const framework: Newsletter = {
  name: 'Framework newsletter',
  fullHeight: false,
  attachments: [
    part('logo@fieldnotes.test', 140, 40),
    part('hero@fieldnotes.test', 600, 240),
    part('left@fieldnotes.test', 250, 160),
    part('right@fieldnotes.test', 250, 160),
  ],
  html: readFileSync(new URL('./templates/field-notes.html', import.meta.url), 'utf8'),
};

export const newsletters: readonly Newsletter[] = [responsive, fluid, transactional, classic, framework];
